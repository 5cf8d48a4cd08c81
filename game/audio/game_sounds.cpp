/*
 * Turns game events into sound effects. OnStart subscribes to the game manager, the money system
 * and scene activation, and BindPlayer subscribes to the current level's player. The state, money
 * and rate handlers compare the new value with the last one stored to choose a group, which then
 * goes to AudioManager. Those last values are filled in when subscribing, so changes are measured
 * from what was found then.
 */
#include "game/audio/game_sounds.hpp"

#include <cmath>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"

namespace Audio {

void GameSounds::OnStart() {
    // A copy arriving with a later level, already on its way out, stays quiet.
    if (Owner().DestroyRequested()) return;
    gameManager = Core::GameManager::Instance();
    moneySystem = Core::MoneySystem::Instance();
    gameManager->OnStateChanged.Add(this, &GameSounds::OnStateChanged);
    moneySystem->OnMoneyChanged.Add(this, &GameSounds::OnMoneyChanged);
    lastState = gameManager->State();
    // Without this, a balance of 50 dropping to 40 would be compared with 0 and sound like a gain.
    lastMoney = moneySystem->Money();
    // The token is kept because a lambda cannot be named again for removal the way a member
    // function can.
    sceneToken = GetWorld().Scenes().onSceneActivated.Add(
        [this](eng::Scene* s) { OnSceneActivated(s); }, Life());
    subscribed = true;
    // A level may already be active by now, so its player is bound without waiting for the next
    // activation.
    BindPlayer();
}

void GameSounds::OnDestroy() {
    // A copy that left OnStart early never subscribed and has nothing to remove.
    if (!subscribed) return;
    if (auto* gm = gameManager.Get()) gm->OnStateChanged.Remove(this, &GameSounds::OnStateChanged);
    if (auto* money = moneySystem.Get())
        money->OnMoneyChanged.Remove(this, &GameSounds::OnMoneyChanged);
    GetWorld().Scenes().onSceneActivated.Remove(sceneToken);
    UnbindPlayer();
    subscribed = false;
}

void GameSounds::OnSceneActivated(eng::Scene*) { BindPlayer(); }

void GameSounds::BindPlayer() {
    Core::Player* found = GetWorld().FindObjectOfType<Core::Player>();
    // Binding the same player again would add its handlers twice.
    if (found == player.Get()) return;
    // Has to run before player is overwritten, because it removes the handlers from the player
    // stored there.
    UnbindPlayer();
    player = found;
    if (!found) return;
    found->OnEvolutionRateChanged.Add(this, &GameSounds::OnEvolutionRateChanged);
    found->OnStartKissing.Add(this, &GameSounds::OnStartKissing);
    lastRate = found->EvolutionRate();
}

void GameSounds::UnbindPlayer() {
    if (auto* p = player.Get()) {
        p->OnEvolutionRateChanged.Remove(this, &GameSounds::OnEvolutionRateChanged);
        p->OnStartKissing.Remove(this, &GameSounds::OnStartKissing);
    }
    player.Reset();
}

void GameSounds::PlayAtPlayer(const std::string& group) {
    if (group.empty()) return;
    AudioManager* audio = AudioManager::Instance();
    if (auto* p = player.Get())
        audio->PlaySound(group, p->GetTransform().Position());
    else
        audio->PlaySound2D(group);
}

void GameSounds::OnStateChanged(Core::GameState state) {
    // Saved before lastState is overwritten, since the Lose case depends on the state that came
    // before.
    Core::GameState previous = lastState;
    lastState = state;
    AudioManager* audio = AudioManager::Instance();
    switch (state) {
        case Core::GameState::Playing:
            audio->PlaySound2D(startSound);
            break;
        case Core::GameState::Win:
            audio->PlaySound2D(winSound);
            break;
        case Core::GameState::Lose:
            // Losing at the partner is the sad ending; losing on the way is a death.
            if (previous == Core::GameState::Finish)
                audio->PlaySound2D(loseSound);
            else
                PlayAtPlayer(deathSound);
            break;
        default:
            break;
    }
}

void GameSounds::OnMoneyChanged(int money) {
    bool gained = money > lastMoney;
    lastMoney = money;
    if (gained) PlayAtPlayer(coinSound);
}

void GameSounds::OnEvolutionRateChanged(float rate) {
    float change = rate - lastRate;
    // Stored before the early returns, so ignored changes do not add up: a rate going 0.50, 0.49,
    // 0.48 makes two steps of 0.01, each under the default minRateStep of 0.02.
    lastRate = rate;
    // The first rate a new level writes, and anything outside the run, is no gate.
    if (!gameManager || gameManager->State() != Core::GameState::Playing) return;
    if (std::fabs(change) < minRateStep) return;
    PlayAtPlayer(change > 0 ? gateUpSound : gateDownSound);
}

void GameSounds::OnStartKissing() { PlayAtPlayer(kissSound); }

}  // namespace Audio
