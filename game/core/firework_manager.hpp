// FireworkManager: celebrates a happy ending. The character's first kiss sets off the
// firework clusters one after another; a won level starts the confetti.
#pragma once
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/routine/routine.hpp"
#include "game/core/game_state.hpp"

namespace eng {
class ParticleSystem;
}

namespace Core {

class Player;

class FireworkManager : public eng::Component {
public:
    FireworkManager();

    bool Firing() const { return fireworks_.Running(); }
    const std::vector<eng::Ref<eng::ParticleSystem>>& Clusters() const { return clusters; }
    eng::ParticleSystem* Confetti() const { return confetti.Get(); }

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<FireworkManager>& t) {
        t.Field("clusters", &FireworkManager::clusters)
            .Field("confetti", &FireworkManager::confetti)
            .Field("delay", &FireworkManager::delay);
    }

private:
    void OnKiss();
    void OnWin(GameState state);
    eng::Routine PlayFireworksCoroutine();

    std::vector<eng::Ref<eng::ParticleSystem>> clusters;
    eng::Ref<eng::ParticleSystem> confetti;
    float delay = 0.45f;  // seconds after each cluster
    eng::Ref<Player> player;
    eng::RoutineHandle fireworks_;
};

}  // namespace Core
