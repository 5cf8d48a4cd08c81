// Type registration and scene checks of the game's run components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "game/game_types.hpp"

namespace Game {

void RegisterRunTypes(eng::TypeRegistry&) {}

void AddRunValidators(eng::World&) {}

}  // namespace Game
