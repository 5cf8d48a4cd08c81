/*
 * Reacts to two separate signals: the player's first kiss starts a timed routine over the
 * clusters, and the Win state plays the confetti. Creation puts the effect objects into their
 * initial active states, and start connects the signals once the player can be looked up.
 */
#include "game/core/firework_manager.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/spawn_effect.hpp"

namespace Core {

FireworkManager::FireworkManager() = default;

void FireworkManager::OnCreate() {
    eng::Need(confetti.Get(), "the confetti").Owner().SetActive(true);
    for (const auto& cluster : clusters)
        eng::Need(cluster.Get(), "a firework cluster").Owner().SetActive(false);
}

void FireworkManager::OnStart() {
    player = GetWorld().FindObjectOfType<Player>();
    eng::Need(player.Get(), "the scene's Player")
        .OnStartKissing.Add(this, &FireworkManager::OnKiss);
    // GameManager records this subscription and removes it during the next level load, so
    // OnDestroy only has to detach from the player.
    GameManager::Instance()->SubscribeToStateChange(this, &FireworkManager::OnWin);
}

void FireworkManager::OnDestroy() {
    // The player may already be gone when the level is torn down, so the reference is checked
    // first.
    if (Player* p = player.Get()) p->OnStartKissing.Remove(this, &FireworkManager::OnKiss);
}

void FireworkManager::OnKiss() {
    // Once per level: a second kiss fires nothing.
    if (Player* p = player.Get()) p->OnStartKissing.Remove(this, &FireworkManager::OnKiss);
    fireworks_ = StartRoutine(PlayFireworksCoroutine());
}

// With three clusters and a delay of 0.45, they start at about 0, 0.45 and 0.9 seconds. The wait
// also follows the last one, so the routine runs on until about 1.35.
eng::Routine FireworkManager::PlayFireworksCoroutine() {
    for (size_t i = 0; i < clusters.size(); ++i) {
        eng::ParticleSystem& cluster = eng::Need(clusters.at(i).Get(), "a firework cluster");
        cluster.Owner().SetActive(true);
        cluster.Play();
        eng::Trace::Emit("fireworks", {{"cluster", i}});
        Triggerables::TraceEffect("firework", cluster.Owner().Name(),
                                  cluster.GetTransform().Position());
        co_await eng::Seconds{delay};
    }
}

void FireworkManager::OnWin(GameState state) {
    if (state != GameState::Win) return;
    eng::ParticleSystem& c = eng::Need(confetti.Get(), "the confetti");
    c.Owner().SetActive(true);
    c.Play();
    eng::Trace::Emit("confetti");
    Triggerables::TraceEffect("confetti", c.Owner().Name(), c.GetTransform().Position());
}

}  // namespace Core
