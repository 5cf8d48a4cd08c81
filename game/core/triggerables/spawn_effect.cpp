#include "game/core/triggerables/spawn_effect.hpp"

#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"

namespace Core::Triggerables {

eng::ParticleSystem* SpawnEffect(const eng::PrefabRef<eng::ParticleSystem>& prefab,
                                 const glm::vec3& position, const glm::quat& rotation) {
    eng::ParticleSystem* ps = eng::Instantiate(prefab, eng::Placement{nullptr, position, rotation});
    if (!ps) return nullptr;
    ps->Play();
    eng::World::Current().DestroyAfter(&ps->Owner(), ps->duration + EFFECT_LINGER_SECONDS);
    return ps;
}

}  // namespace Core::Triggerables
