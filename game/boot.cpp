#include "game/boot.hpp"

#include "engine/data/problems.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/game_types.hpp"

namespace Game {

BootResult Boot(eng::World& world, const std::string& scene) {
    BootResult result;
    RegisterTypes();
    AddSceneValidators(world);
    eng::Problems problems;
    if (!world.Scenes().LoadBuildList(problems)) {
        result.error = "The build list cannot be read:\n" + problems.Report();
        return result;
    }
    std::string first = eng::SceneManager::NameFromPath(world.Scenes().ScenePathAt(0));
    std::string start = scene.empty() ? first : scene;
    if (!world.Scenes().IndexOfName(start)) {
        result.error = "There is no scene \"" + start + "\" in the build list.";
        return result;
    }
    if (!world.Scenes().LoadSceneNow(start)) {
        result.error = world.ExitReason().empty() ? "The scene \"" + start + "\" cannot be loaded."
                                                  : world.ExitReason();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace Game
