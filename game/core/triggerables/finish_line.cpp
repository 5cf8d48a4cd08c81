#include "game/core/triggerables/finish_line.hpp"

#include "engine/log/trace.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/game_manager.hpp"

namespace Core::Triggerables {

// Every entry repeats all three steps; the game manager ignores a second Finish.
void FinishLine::OnPlayerEnter(Player&) {
    eng::Trace::Emit("finish", {{"finish", Name()}});
    GameManager::Instance()->SetState(GameState::Finish);
    eng::Need(flagAnim.Get(), "the flag's animation").Stop();
    eng::Tween::LocalRotate(eng::Need(flagT.Get(), "the flag"), glm::vec3(0), 0.45f);
}

}  // namespace Core::Triggerables
