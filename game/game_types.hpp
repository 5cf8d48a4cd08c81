// Registers every component and data asset type of the game with the engine's type
// registry, and the game's own scene checks with the scene manager.
#pragma once
namespace eng {
class World;
}

namespace Game {

void RegisterTypes();
// Scene checks beyond the file format, run whenever a level is loaded or validated.
void AddSceneValidators(eng::World& world);

}  // namespace Game
