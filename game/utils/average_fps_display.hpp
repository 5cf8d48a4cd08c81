// AverageFpsDisplay: a diagnostic read-out of the average and the current frame rate,
// coloured by thresholds, with the level's scene name when it has a label for it.
#pragma once
#include <glm/glm.hpp>
#include <string>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Text;
}

namespace Utils {

class AverageFpsDisplay : public eng::Component {
public:
    void OnStart() override;
    void Update() override;

    // "59.8": one decimal, as the read-outs show it.
    static std::string FormatF1(float value);

    static void Reflect(eng::TypeBuilder<AverageFpsDisplay>& t) {
        t.Field("averageFpsText", &AverageFpsDisplay::averageFpsText);
        t.Field("currentFpsText", &AverageFpsDisplay::currentFpsText)
            .Field("levelName", &AverageFpsDisplay::levelName);
        t.Field("timeBeforeUpdateAverage", &AverageFpsDisplay::timeBeforeUpdateAverage);
        t.Field("timeBeforeUpdateCurrent", &AverageFpsDisplay::timeBeforeUpdateCurrent);
        t.Field("goodFpsColor", &AverageFpsDisplay::goodFpsColor);
        t.Field("averageFpsColor", &AverageFpsDisplay::averageFpsColor);
        t.Field("averageFpsValue", &AverageFpsDisplay::averageFpsValue);
        t.Field("lowFpsColor", &AverageFpsDisplay::lowFpsColor)
            .Field("lowFpsValue", &AverageFpsDisplay::lowFpsValue);
    }

    eng::Ref<eng::Text> averageFpsText;
    eng::Ref<eng::Text> currentFpsText;
    eng::Ref<eng::Text> levelName;
    float timeBeforeUpdateAverage = 1;
    float timeBeforeUpdateCurrent = 0.25f;
    glm::vec4 goodFpsColor{0.3f, 1, 0.3f, 1};
    glm::vec4 averageFpsColor{1, 0.85f, 0.2f, 1};
    float averageFpsValue = 50;
    glm::vec4 lowFpsColor{1, 0.25f, 0.25f, 1};
    float lowFpsValue = 30;

private:
    void UpdateTextColor(eng::Text& text, float fps) const;

    float currentTimeToUpdateAverage = 0;
    float currentTimeToUpdateCurrent = 0;
};

}  // namespace Utils
