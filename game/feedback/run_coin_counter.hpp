// RunCoinCounter: the coin balance on screen during a run, popping each time it grows.
#pragma once
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/tween/tween.hpp"

namespace eng {
class Text;
}
namespace Core {
class MoneySystem;
}

namespace Feedback {

class RunCoinCounter : public eng::Component {
public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::Transform> icon;  // swells with the number
    float punch = 0.35f;
    float punchDuration = 0.3f;

    void OnStart() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<RunCoinCounter>& t) {
        t.Field("text", &RunCoinCounter::text).Field("icon", &RunCoinCounter::icon);
        t.Field("punch", &RunCoinCounter::punch)
            .Field("punchDuration", &RunCoinCounter::punchDuration);
    }

private:
    void OnMoney(int money);
    // Each pop starts from the resting size, so quick coins never leave it swollen.
    void Pop(eng::Transform& t, glm::vec3 rest, eng::TweenHandle& handle);

    eng::Ref<Core::MoneySystem> money_;
    int shown_ = 0;
    glm::vec3 iconRest_{1}, textRest_{1};
    eng::TweenHandle iconPop_, textPop_;
};

}  // namespace Feedback
