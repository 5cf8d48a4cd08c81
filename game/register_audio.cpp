// Type registration and scene checks of the game's audio components.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "game/game_types.hpp"

namespace Game {

void RegisterAudioTypes(eng::TypeRegistry&) {}

void AddAudioValidators(eng::World&) {}

}  // namespace Game
