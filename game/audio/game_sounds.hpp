// GameSounds: gives the game its effects by listening to what happens: the state
// changes ("start" on Playing, "win", "lose" at the finish, "death" when a run ends
// otherwise), coins coming in ("coin"), the evolution rate stepping up or down
// ("gate_up", "gate_down") and the kiss ("kiss"). It follows the player of each level
// as the level is activated. The group ids are fields, so the prefab can rename them.
#pragma once
#include <string>

#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_state.hpp"

namespace eng {
struct Scene;
}

namespace Core {
class GameManager;
class MoneySystem;
class Player;
}  // namespace Core

namespace Audio {

class GameSounds : public eng::Component {
public:
    void OnStart() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<GameSounds>& t) {
        t.Field("startSound", &GameSounds::startSound).Field("winSound", &GameSounds::winSound);
        t.Field("loseSound", &GameSounds::loseSound).Field("deathSound", &GameSounds::deathSound);
        t.Field("coinSound", &GameSounds::coinSound).Field("gateUpSound", &GameSounds::gateUpSound);
        t.Field("gateDownSound", &GameSounds::gateDownSound)
            .Field("kissSound", &GameSounds::kissSound);
        t.Field("minRateStep", &GameSounds::minRateStep);
    }

    std::string startSound = "start";
    std::string winSound = "win";
    std::string loseSound = "lose";
    std::string deathSound = "death";
    std::string coinSound = "coin";
    std::string gateUpSound = "gate_up";
    std::string gateDownSound = "gate_down";
    std::string kissSound = "kiss";
    // Rate changes smaller than this in one write are a time zone draining the rate,
    // not a gate or a clock: they stay silent.
    float minRateStep = 0.02f;

private:
    void OnStateChanged(Core::GameState state);
    void OnMoneyChanged(int money);
    void OnEvolutionRateChanged(float rate);
    void OnStartKissing();
    void OnSceneActivated(eng::Scene* scene);
    void BindPlayer();
    void UnbindPlayer();
    void PlayAtPlayer(const std::string& group);

    eng::Ref<Core::GameManager> gameManager;
    eng::Ref<Core::MoneySystem> moneySystem;
    eng::Ref<Core::Player> player;
    Core::GameState lastState = Core::GameState::Start;
    int lastMoney = 0;
    float lastRate = 0;
    uint64_t sceneToken = 0;
    bool subscribed = false;
};

}  // namespace Audio
