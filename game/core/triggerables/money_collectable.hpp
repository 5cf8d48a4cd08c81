// MoneyCollectable: a coin on the track; taking it adds one coin to the wallet.
#pragma once
#include "engine/data/prefab.hpp"
#include "engine/particles/particles.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace Core::Triggerables {

class MoneyCollectable : public Triggerable {
public:
    MoneyCollectable();
    const eng::PrefabRef<eng::ParticleSystem>& EffectPrefab() const {
        return moneyCollectedEffectPrefab;
    }

    static void Reflect(eng::TypeBuilder<MoneyCollectable>& t) {
        t.Field("moneyCollectedEffectPrefab", &MoneyCollectable::moneyCollectedEffectPrefab);
    }

protected:
    void OnPlayerEnter(Player& player) override;

private:
    eng::PrefabRef<eng::ParticleSystem> moneyCollectedEffectPrefab;
};

}  // namespace Core::Triggerables
