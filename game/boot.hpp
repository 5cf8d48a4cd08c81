// Starting the game in a world: register the types, read the build list and load the
// first scene (or the one asked for). Shared by the app, the tests and the benchmarks.
#pragma once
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

}  // namespace Game
