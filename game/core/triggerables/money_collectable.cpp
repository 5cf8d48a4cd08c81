/*
 * Pays out one coin when the character enters, shows the effect one unit above it, and destroys
 * the coin's object last, since its name and position are needed until then.
 */
#include "game/core/triggerables/money_collectable.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "game/core/money_system.hpp"
#include "game/core/triggerables/spawn_effect.hpp"

namespace Core::Triggerables {

MoneyCollectable::MoneyCollectable() = default;

void MoneyCollectable::OnPlayerEnter(Player&) {
    MoneySystem* wallet = MoneySystem::Instance();
    // Added before the trace, so the balance logged already includes this coin.
    wallet->AddMoney(1);
    eng::Trace::Emit("coin", {{"coin", Name()}, {"change", 1}, {"balance", wallet->Money()}});
    const glm::vec3 above = GetTransform().Position() + glm::vec3(0, 1, 0);
    SpawnEffect(moneyCollectedEffectPrefab, above, eng::QuatFromEuler({-90, 0, 0}));
    GetWorld().haptics.Play(eng::HapticKind::Light);
    GetWorld().Destroy(&Owner());
}

}  // namespace Core::Triggerables
