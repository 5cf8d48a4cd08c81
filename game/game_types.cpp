#include "game/game_types.hpp"

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/analytics/facebook_manager.hpp"
#include "game/analytics/game_analytics_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/scenery/scenery_look.hpp"
#include "game/tools/reachability.hpp"
#include "game/utils/dont_destroy.hpp"
#include "game/utils/game_timer.hpp"

namespace Game {

void RegisterTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::RegisterPhysicsTypes();
    eng::RegisterAnimTypes();
    eng::RegisterRenderTypes();
    eng::RegisterParticleTypes();
    auto& r = eng::TypeRegistry::Global();
    r.RegisterComponent<Utils::DontDestroy>("Utils.DontDestroy");
    r.RegisterComponent<Utils::GameTimer>("Utils.GameTimer");
    r.RegisterComponent<Core::GameManager>("Core.GameManager");
    r.RegisterComponent<Core::MoneySystem>("Core.MoneySystem");
    r.RegisterComponent<FacebookManager>("FacebookManager");
    r.RegisterComponent<GameAnalyticsManager>("GameAnalyticsManager");
    RegisterRunTypes(r);
    RegisterTrackTypes(r);
    RegisterUiTypes(r);
    RegisterAudioTypes(r);
    Scenery::RegisterSceneryTypes(r);
}

void AddSceneValidators(eng::World& world) {
    // The run ends at the finish line; a level without exactly one has no ending.
    world.Scenes().AddValidator([](const eng::BuildResult& built, eng::Problems& problems) {
        size_t n = built.ComponentsOfType<Core::Triggerables::FinishLine>().size();
        if (n != 1)
            problems.Add(built.file, "/objects",
                         "a level needs exactly one FinishLine, this one has " + std::to_string(n));
    });
    AddRunValidators(world);
    AddTrackValidators(world);
    AddUiValidators(world);
    AddAudioValidators(world);
    AddReachabilityValidator(world);
}

}  // namespace Game
