// Registers every component and data asset type of the game with the engine's type
// registry, and the game's own scene checks with the scene manager.
#pragma once
namespace eng {
class World;
class TypeRegistry;
}  // namespace eng

namespace Game {

void RegisterTypes();
// RegisterTypes a piece at a time (an area of the game each call), for a start-up that must
// not hold a page for long; true once every type is registered. Either may follow the other.
bool RegisterSomeTypes();
// Scene checks beyond the file format, run whenever a level is loaded or validated.
void AddSceneValidators(eng::World& world);

// One pair per area of the game (register_<area>.cpp).
void RegisterRunTypes(eng::TypeRegistry& r);
void AddRunValidators(eng::World& world);
void RegisterTrackTypes(eng::TypeRegistry& r);
void AddTrackValidators(eng::World& world);
void RegisterUiTypes(eng::TypeRegistry& r);
void AddUiValidators(eng::World& world);
void RegisterAudioTypes(eng::TypeRegistry& r);
void AddAudioValidators(eng::World& world);

}  // namespace Game
