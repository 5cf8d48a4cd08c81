// What a headless run without a trace tells the person who started it: where the game
// got to, and how to see it for real.
#pragma once
#include <cstdint>
#include <string>

#include "engine/loop/world.hpp"

namespace Game {

struct RunSummaryOptions {
    std::string program = "eradash";  // as typed: "./play" in a source tree
    bool bot = false;
    bool script = false;  // an input script played
    uint64_t frames = 0;  // frames run
};

// A few lines of plain text, each ending in a newline.
std::string RunSummary(eng::World& world, const RunSummaryOptions& options);

}  // namespace Game
