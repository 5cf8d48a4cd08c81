// Type registration and scene checks of the game's track components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/cloud.hpp"
#include "game/core/firework_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/collectable_rotator.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/triggerables/rotatable.hpp"
#include "game/core/triggerables/time_zone.hpp"
#include "game/core/triggerables/track_validation.hpp"
#include "game/core/wall.hpp"
#include "game/game_types.hpp"

namespace Game {

// The directive lets the types of Core::Triggerables stand without a prefix, while those directly
// in Core keep theirs. Each registered name spells out the namespace below Game, with dots, and is
// a plain string that does not follow when a class is renamed or moved.
void RegisterTrackTypes(eng::TypeRegistry& r) {
    using namespace Core::Triggerables;
    r.RegisterComponent<Gate>("Core.Triggerables.Gate");
    r.RegisterComponent<Core::GateParent>("Core.GateParent");
    r.RegisterComponent<Clock>("Core.Triggerables.Clock");
    r.RegisterComponent<MoneyCollectable>("Core.Triggerables.MoneyCollectable");
    r.RegisterComponent<DeathCollectable>("Core.Triggerables.DeathCollectable");
    // Wall sits in Core itself, so its name has no Triggerables part, unlike the pickups around
    // it.
    r.RegisterComponent<Core::Wall>("Core.Wall");
    r.RegisterComponent<TimeZone>("Core.Triggerables.TimeZone");
    r.RegisterComponent<FinishLine>("Core.Triggerables.FinishLine");
    r.RegisterComponent<Core::FireworkManager>("Core.FireworkManager");
    r.RegisterComponent<Rotatable>("Core.Triggerables.Rotatable");
    r.RegisterComponent<CollectableRotator>("Core.Triggerables.CollectableRotator");
    r.RegisterComponent<Core::Cloud>("Core.Cloud");
}

// Hands over the function alone; ValidateTrack covers all the track components in one validator,
// so a new track component needs no further call here.
void AddTrackValidators(eng::World& world) {
    world.Scenes().AddValidator(&Core::Triggerables::ValidateTrack);
}

}  // namespace Game
