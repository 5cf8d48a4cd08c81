// eradash: the game's command line. Picks a backend (window or headless) and runs it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/headless/headless.hpp"
#include "game/boot.hpp"

namespace {

std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/eradash";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/eradash";
    return ".eradash";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Era Dash: a runner through the ages. Swipe (or use the arrow keys) to steer."};
    bool headless = false, trace = false;
    std::string scene, dataDir;
    uint64_t frames = 0;
    uint32_t seed = 0;
    app.add_flag("--headless", headless, "Run without a window or sound, at a fixed 60 frames per second");
    app.add_option("--scene", scene, "Start with this scene of the build list (default: the first)");
    app.add_option("--frames", frames, "Stop after this many frames (0: run until the end)");
    auto* seedOpt = app.add_option("--seed", seed, "Seed of the random generator, to replay a run exactly");
    app.add_option("--data-dir", dataDir, "Folder for stored settings and the event log")
        ->default_str("$XDG_DATA_HOME/eradash");
    app.add_flag("--trace", trace, "Print one JSON line per game event on stdout");
    CLI11_PARSE(app, argc, argv);

    if (dataDir.empty()) dataDir = DefaultDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "eradash: cannot use the data folder %s: %s\n", dataDir.c_str(), ec.message().c_str());
        return 1;
    }
    eng::Trace::SetPrinting(trace);

    eng::WorldConfig config;
    config.dataDir = dataDir;
    config.seeded = seedOpt->count() > 0;
    config.seed = seed;
    eng::World world(config);
    auto boot = Game::Boot(world, scene);
    if (!boot.ok) {
        std::fprintf(stderr, "eradash: %s\n", boot.error.c_str());
        return 1;
    }
    if (!headless) {
        std::fprintf(stderr, "eradash: this build has no window yet; running headless (use --headless).\n");
    }
    eng::HeadlessPlatform platform(world);
    int code = platform.Run(frames);
    if (world.ExitRequested() && !world.ExitReason().empty())
        std::fprintf(stderr, "eradash: %s\n", world.ExitReason().c_str());
    return code;
}
