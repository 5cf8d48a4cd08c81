// RewardCountUp: on a won level, counts the coins the ending brought ("+300") up from
// zero beside a coin, so the player sees what the win was worth. The reward is what the
// balance gained between the finish line and the win.
#pragma once
#include <string>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_state.hpp"

namespace eng {
class Text;
}

namespace Feedback {

class RewardCountUp : public eng::Component {
public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::SceneObject> shownWith;  // the element shown while the reward is up
    std::string prefix = "+";
    float delay = 0.3f;          // seconds after the win before the count starts
    float countDuration = 1.0f;  // seconds from 0 to the reward

    int Reward() const { return reward_; }

    void OnStart() override;

    static void Reflect(eng::TypeBuilder<RewardCountUp>& t) {
        t.Field("text", &RewardCountUp::text).Field("shownWith", &RewardCountUp::shownWith);
        t.Field("prefix", &RewardCountUp::prefix)
            .Field("delay", &RewardCountUp::delay)
            .Field("countDuration", &RewardCountUp::countDuration);
    }

private:
    void OnState(Core::GameState state);
    void Count();
    int atFinish_ = 0;
    int reward_ = 0;
};

}  // namespace Feedback
