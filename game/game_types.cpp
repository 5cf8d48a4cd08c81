/*
 * Fills the global type registry with the engine's and the game's types, and gives a world the
 * checks its levels must pass. Registration is a table of steps with one shared position:
 * RegisterSomeTypes runs the next step, so a caller can spread the work, and RegisterTypes runs
 * whatever is left in one go.
 */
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

namespace {

eng::TypeRegistry& Types() { return eng::TypeRegistry::Global(); }

// One area of the game a piece: on a phone the whole takes longer than a task should.
constexpr void (*TYPE_AREAS[])() = {
    [] { eng::RegisterPhysicsTypes(); },
    [] { eng::RegisterAnimTypes(); },
    [] { eng::RegisterRenderTypes(); },
    [] { eng::RegisterParticleTypes(); },
    [] {
        auto& r = Types();
        r.RegisterComponent<Utils::DontDestroy>("Utils.DontDestroy");
        r.RegisterComponent<Utils::GameTimer>("Utils.GameTimer");
        r.RegisterComponent<Core::GameManager>("Core.GameManager");
        r.RegisterComponent<Core::MoneySystem>("Core.MoneySystem");
        r.RegisterComponent<FacebookManager>("FacebookManager");
        r.RegisterComponent<GameAnalyticsManager>("GameAnalyticsManager");
    },
    [] { RegisterRunTypes(Types()); },
    [] { RegisterTrackTypes(Types()); },
    [] { RegisterUiTypes(Types()); },
    [] { RegisterAudioTypes(Types()); },
    [] { Scenery::RegisterSceneryTypes(Types()); },
};
// Taken from the table itself, so a new area needs only its entry there.
constexpr size_t TYPE_AREA_COUNT = sizeof(TYPE_AREAS) / sizeof(TYPE_AREAS[0]);
size_t typeAreasDone = 0;  // the registry is the program's: so is what is in it

}  // namespace

bool RegisterSomeTypes() {
    // The position moves on before the area runs and is not set back, so each area is registered
    // once, in table order. With ten areas the tenth call is the first to return true; later calls
    // register nothing and return true again.
    if (typeAreasDone < TYPE_AREA_COUNT) TYPE_AREAS[typeAreasDone++]();
    return typeAreasDone == TYPE_AREA_COUNT;
}

void RegisterTypes() {
    while (!RegisterSomeTypes()) {
    }
}

void AddSceneValidators(eng::World& world) {
    // The run ends at the finish line; a level without exactly one has no ending.
    world.Scenes().AddValidator([](const eng::BuildResult& built, eng::Problems& problems) {
        // None and several are both reported, with the number found: two finish lines give "this
        // one has 2".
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
