/*
 * Handles the character touching a deadly pickup: it kills the character, plays a light haptic and
 * an effect, then destroys the pickup's whole object.
 */
#include "game/core/triggerables/death_collectable.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/spawn_effect.hpp"

namespace Core::Triggerables {

DeathCollectable::DeathCollectable() = default;

void DeathCollectable::OnPlayerEnter(Player& player) {
    eng::Trace::Emit("death", {{"pickup", Name()}});
    player.Die();
    GetWorld().haptics.Play(eng::HapticKind::Light);
    // glm::quat takes w first, so this is the identity rotation.
    SpawnEffect(deathEffectPrefab, GetTransform().Position() + glm::vec3(0, 1.5f, 0),
                glm::quat(1, 0, 0, 0));
    GetWorld().Destroy(&Owner());
}

}  // namespace Core::Triggerables
