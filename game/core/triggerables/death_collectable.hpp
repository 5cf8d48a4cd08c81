// DeathCollectable: a deadly pickup (a bomb); touching it kills the character.
#pragma once
#include "engine/data/prefab.hpp"
#include "engine/particles/particles.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core::Triggerables {

// The base class calls OnPlayerEnter only for a living character, so one that is already dead does
// not set it off. The effect prefab must be set in the level data, because SpawnEffect throws on
// an unset one.
class DeathCollectable : public Triggerable {
public:
    DeathCollectable();
    const eng::PrefabRef<eng::ParticleSystem>& EffectPrefab() const { return deathEffectPrefab; }

    static void Reflect(eng::TypeBuilder<DeathCollectable>& t) {
        t.Field("deathEffectPrefab", &DeathCollectable::deathEffectPrefab);
    }

protected:
    void OnPlayerEnter(Player& player) override;

private:
    eng::PrefabRef<eng::ParticleSystem> deathEffectPrefab;
};

}  // namespace Core::Triggerables
