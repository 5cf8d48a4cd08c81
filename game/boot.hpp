// Starting the game in a world: register the types, read the build list and load the
// first scene (or the one asked for). Shared by the app, the tests and the benchmarks.
#pragma once
#include <functional>
#include <string>

namespace eng {
class World;
}

namespace Game {

struct BootResult {
    bool ok = false;
    std::string error;  // why the game cannot start
};

// `scene` empty: the first scene of the build list.
BootResult Boot(eng::World& world, const std::string& scene = "");

// Boot in steps, for a platform whose start-up must not hold the page (the web): each Step
// goes on until `more` says to stop (the types, the build list, then the scene a few
// objects at a time) and returns true once the boot is over, with Result() Boot's.
class BootSteps {
public:
    explicit BootSteps(eng::World& world, std::string scene = "")
        : world_(world), scene_(std::move(scene)) {}
    bool Step(const std::function<bool()>& more);
    const BootResult& Result() const { return result_; }

private:
    enum class Stage { Types, BuildList, Scene, Done };
    // False when the boot cannot go on, with the reason in result_.
    bool BeginScene();

    eng::World& world_;
    std::string scene_;
    Stage stage_ = Stage::Types;
    BootResult result_;
};

}  // namespace Game
