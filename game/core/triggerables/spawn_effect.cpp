#include "game/core/triggerables/spawn_effect.hpp"

#include "engine/data/prefab_reuse.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"
#include "game/core/triggerables/money_collectable.hpp"

namespace Core::Triggerables {

eng::ParticleSystem* SpawnEffect(const eng::PrefabRef<eng::ParticleSystem>& prefab,
                                 const glm::vec3& position, const glm::quat& rotation) {
    // Made from a finished copy when one is kept: a pickup spawns one every time.
    eng::ParticleSystem* ps =
        eng::InstantiateReused(prefab, eng::Placement{nullptr, position, rotation});
    if (!ps) return nullptr;
    ps->Play();
    eng::World::Current().DestroyAfter(&ps->Owner(), ps->duration + EFFECT_LINGER_SECONDS);
    TraceEffect("pickup", prefab.Name(), position);
    return ps;
}

namespace {
constexpr size_t COIN_EFFECTS_AHEAD = 4;
}  // namespace

void PrepareEffects(eng::World& world,
                    std::initializer_list<const eng::PrefabRef<eng::ParticleSystem>*> prefabs) {
    for (const auto* p : prefabs)
        if (p && p->asset) eng::PrepareReused(world, p->asset);
    // Every coin of a level shows the same effect, so the first coin tells which; a row of
    // coins has a few of them alive at once.
    if (const auto* coin = world.FindObjectOfType<MoneyCollectable>())
        if (coin->EffectPrefab().asset)
            eng::PrepareReused(world, coin->EffectPrefab().asset, COIN_EFFECTS_AHEAD);
}

void TraceEffect(const char* kind, const std::string& prefab, const glm::vec3& position) {
    if (!eng::Trace::Active()) return;
    eng::Trace::Emit("effect", {{"kind", kind},
                                {"prefab", prefab},
                                {"x", position.x},
                                {"y", position.y},
                                {"z", position.z}});
}

}  // namespace Core::Triggerables
