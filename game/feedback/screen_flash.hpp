// ScreenFlash: a short flash over the screen, in the colour of what caused it; it starts
// at the colour's alpha and fades out. Two overlays are offered: a glow of the screen's
// edges (a clock taken) and the whole screen (a bomb). A new flash replaces one still
// fading. Lives on the screen-space canvas.
//
// FlashOnPickup: on a pickup of the track, asks for that flash when the character takes
// it. A pickup is taken when it goes away while the character touches it (the clock and
// the bomb remove themselves when they act), so one cleared away anywhere else flashes
// nothing.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/feedback/screen_layer.hpp"

namespace Feedback {

enum class FlashLayer { Edges, Full };

class ScreenFlash : public eng::Component {
public:
    eng::Ref<eng::SceneObject> edges;  // Images around the screen's edges
    eng::Ref<eng::SceneObject> full;   // one Image over the whole screen

    // `colour`'s alpha is the strength at the start; over `duration` seconds it fades out.
    void Flash(FlashLayer layer, glm::vec4 colour, float duration);
    // How strong the flash of that layer stands now (0: none).
    float Strength(FlashLayer layer) const;

    void OnStart() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<ScreenFlash>& t) {
        t.Field("edges", &ScreenFlash::edges).Field("full", &ScreenFlash::full);
    }

private:
    struct Running {
        ScreenLayer layer;
        glm::vec4 colour{0};
        float duration = 0, left = 0;
        float Strength() const;
    };
    Running& At(FlashLayer layer) { return layer == FlashLayer::Edges ? edges_ : full_; }
    const Running& At(FlashLayer layer) const {
        return layer == FlashLayer::Edges ? edges_ : full_;
    }
    static void Apply(Running& r);

    Running edges_, full_;
    bool started_ = false;
};

class FlashOnPickup : public eng::Component {
public:
    FlashLayer layer = FlashLayer::Edges;
    glm::vec4 color{1, 1, 1, 0.5f};  // alpha: the strength at the start
    float duration = 0.3f;

    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<FlashOnPickup>& t) {
        t.Field("layer", &FlashOnPickup::layer).Field("color", &FlashOnPickup::color);
        t.Field("duration", &FlashOnPickup::duration);
    }
};

}  // namespace Feedback

ENG_ENUM_NAMES(Feedback::FlashLayer, "Edges", "Full");
