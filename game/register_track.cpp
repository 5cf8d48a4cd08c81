// Type registration and scene checks of the game's track components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "game/game_types.hpp"

namespace Game {

void RegisterTrackTypes(eng::TypeRegistry&) {}

void AddTrackValidators(eng::World&) {}

}  // namespace Game
