// Type registration and scene checks of the game's run components: the character, its
// input and animation, the partner, the track geometry and the camera.
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/beloved.hpp"
#include "game/core/character_animation_controller.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/run_validation.hpp"
#include "game/game_types.hpp"
#include "game/utils/camera_follow.hpp"

namespace Game {

void RegisterRunTypes(eng::TypeRegistry& r) {
    r.RegisterComponent<Core::InputController>("Core.InputController");
    r.RegisterComponent<Core::CharacterAnimationController>("Core.CharacterAnimationController");
    r.RegisterComponent<Core::Player>("Core.Player");
    r.RegisterComponent<Core::Beloved>("Core.Beloved");
    r.RegisterComponent<Core::LevelManager>("Core.LevelManager");
    r.RegisterComponent<Utils::CameraFollow>("Utils.CameraFollow");
}

void AddRunValidators(eng::World& world) { world.Scenes().AddValidator(&Core::ValidateRun); }

}  // namespace Game
