// Spawning a pickup's one-shot effect: a copy of a particle template placed in the world,
// started, and removed once its particles have had time to fade.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <initializer_list>

#include "engine/data/prefab.hpp"

namespace eng {
class ParticleSystem;
class World;
}  // namespace eng

namespace Core::Triggerables {

// How long a spawned copy outlives its particle system's main duration.
constexpr float EFFECT_LINGER_SECONDS = 0.4f;

// Creates, plays and schedules the destruction of a copy of `prefab` at a world position
// and rotation. Returns the copy's particle system; nothing when the prefab's data is
// broken (the instantiation logs why). An unset prefab throws NullReference.
eng::ParticleSystem* SpawnEffect(const eng::PrefabRef<eng::ParticleSystem>& prefab,
                                 const glm::vec3& position, const glm::quat& rotation);

// Makes the level's pickup effects ready to be made again before the first pickup: the
// given templates (unset ones are skipped) and the coins' effect.
void PrepareEffects(eng::World& world,
                    std::initializer_list<const eng::PrefabRef<eng::ParticleSystem>*> prefabs);

// The trace line of an effect that starts: what kind ("pickup", "gate", "firework",
// "confetti"), which template or object, and where.
void TraceEffect(const char* kind, const std::string& prefab, const glm::vec3& position);

}  // namespace Core::Triggerables
