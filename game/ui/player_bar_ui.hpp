// PlayerBarUI: the small bar over the character that shows its evolution rate as a fill
// running from minColor to maxColor, animated on every change and turned to the camera.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/tween/tween.hpp"

namespace eng {
class Image;
class Text;
class Camera;
class Canvas;
}  // namespace eng
namespace Core {
class Player;
}

namespace UI {

class PlayerBarUI : public eng::Component {
public:
    // Shows or hides the whole bar (its canvas).
    void SetVisible(bool visible);
    // The colour the bar has at fill f.
    glm::vec4 ColorFor(float fill) const { return minColor + (maxColor - minColor) * fill; }

    void OnCreate() override;
    void OnStart() override;
    void AfterFrame() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<PlayerBarUI>& t) {
        t.Field("evolutionBarFill", &PlayerBarUI::evolutionBarFill)
            .Field("ageText", &PlayerBarUI::ageText);
        t.Field("updateBarDuration", &PlayerBarUI::updateBarDuration);
        t.Field("minColor", &PlayerBarUI::minColor).Field("maxColor", &PlayerBarUI::maxColor);
    }

    eng::Ref<eng::Image> evolutionBarFill;
    eng::Ref<eng::Text> ageText;
    float updateBarDuration = 0.4f;
    glm::vec4 minColor{1, 0.3f, 0.3f, 1};
    glm::vec4 maxColor{0.3f, 1, 0.4f, 1};

private:
    void UpdateEvolutionBar(float newRate);
    void KillUpdateTwins();

    eng::TweenHandle updateBarTween;
    eng::TweenHandle lerpColorTween;
    eng::Ref<eng::Camera> mainCamera;
    eng::Ref<Core::Player> player;
    eng::Ref<eng::Canvas> canvas;
};

}  // namespace UI
