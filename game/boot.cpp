/*
 * Boots the game in resumable stages: registering types, reading the build list, then loading the
 * start scene. Step continues from stage_ and asks more() between pieces of work; when that says
 * no, it returns false and expects another call. Boot runs the same stages to the end in one go.
 */
#include "game/boot.hpp"

#include "engine/data/problems.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/game_types.hpp"

namespace Game {

bool BootSteps::BeginScene() {
    AddSceneValidators(world_);
    eng::Problems problems;
    if (!world_.Scenes().LoadBuildList(problems)) {
        result_.error = "The build list cannot be read:\n" + problems.Report();
        return false;
    }
    // The first scene of the build list is the default when no name was given.
    std::string first = eng::SceneManager::NameFromPath(world_.Scenes().ScenePathAt(0));
    std::string start = scene_.empty() ? first : scene_;
    if (!world_.Scenes().IndexOfName(start)) {
        result_.error = "There is no scene \"" + start + "\" in the build list.";
        return false;
    }
    scene_ = start;
    // Nothing runs between two boot steps, so the objects can be created a few at a time.
    return world_.Scenes().BeginLoadInSteps(start, true);
}

bool BootSteps::Step(const std::function<bool()>& more) {
    if (stage_ == Stage::Types) {
        while (!RegisterSomeTypes())
            if (!more()) return false;
        // Moved on before asking more(), so a pause here does not repeat the registration.
        stage_ = Stage::BuildList;
        if (!more()) return false;
    }
    if (stage_ == Stage::BuildList) {
        if (!BeginScene()) {
            // A failure ends the boot too: true from Step means finished, not succeeded.
            stage_ = Stage::Done;
            return true;
        }
        stage_ = Stage::Scene;
        if (!more()) return false;
    }
    if (stage_ == Stage::Scene) {
        bool loaded = false;
        if (!world_.Scenes().StepLoad(more, loaded)) return false;
        stage_ = Stage::Done;
        result_.ok = loaded;
        if (!loaded)
            result_.error = world_.ExitReason().empty()
                                ? "The scene \"" + scene_ + "\" cannot be loaded."
                                : world_.ExitReason();
    }
    return true;
}

BootResult Boot(eng::World& world, const std::string& scene) {
    BootSteps steps(world, scene);
    while (!steps.Step([] { return true; })) {
    }
    return steps.Result();
}

}  // namespace Game
