// RunFeedback: answers every event of a run on screen, without touching the run. A rate
// step up or down (a gate, a clock) raises a "+1" or "−1" in the gate colours from the
// character's head; a coin raises a gold "+1"; a gate run through pops its panel. Lives
// on the screen-space canvas; every look is a field of the prefab.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Core {
class Player;
class MoneySystem;
namespace Triggerables {
class Gate;
}
}  // namespace Core

namespace Feedback {

class RunFeedback : public eng::Component {
public:
    std::string eraUpText = "+1";
    std::string eraDownText = "\u22121";
    std::string coinText = "+1";
    glm::vec4 eraUpColor{0.3f, 0.55f, 1, 1};
    glm::vec4 eraDownColor{1, 0.6f, 0.15f, 1};
    glm::vec4 coinColor{1, 0.82f, 0.25f, 1};
    glm::vec4 outlineColor{0.17f, 0.11f, 0.23f, 1};
    float outlineWidth = 7;
    float fontSize = 96;        // canvas units
    float riseDistance = 260;   // canvas units the text rises
    float duration = 0.9f;      // seconds from appearing to gone
    float headHeight = 2.4f;    // world units above the character's feet where texts start
    float minRateStep = 0.02f;  // smaller steps (a time zone's drain) raise no text
    float gatePunch = 0.3f;     // how far a passed gate's panel swells
    float gatePunchDuration = 0.35f;
    // Floating texts built at the start, kept as gone ones are, so that the first texts of a
    // run build nothing (not a field of the scene files; a test sets 0 to see new ones).
    size_t textsMadeAhead = 8;
    // How many it built at its start.
    size_t TextsMadeAhead() const { return madeAhead_; }

    void OnStart() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<RunFeedback>& t);

private:
    void OnRate(float rate);
    void OnMoney(int money);
    void Rise(const std::string& text, glm::vec4 colour, float sideways);
    bool Playing() const;

    eng::Ref<Core::Player> player_;
    eng::Ref<Core::MoneySystem> money_;
    float lastRate_ = 0;
    int lastMoney_ = 0;
    size_t madeAhead_ = 0;
    struct GateSubscription {
        eng::Ref<Core::Triggerables::Gate> gate;
        uint64_t token = 0;
    };
    std::vector<GateSubscription> gates_;
};

}  // namespace Feedback
