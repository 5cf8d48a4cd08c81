// Type registration and scene checks of the game's ui components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "game/game_types.hpp"

namespace Game {

void RegisterUiTypes(eng::TypeRegistry&) {}

void AddUiValidators(eng::World&) {}

}  // namespace Game
