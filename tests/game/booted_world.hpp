// The real game in a seeded world on a phone's screen of a given size, booted on a scene:
// where the tests that play whole levels start. The log is held for the world's life, so
// that a level played through does not flood the test's output.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"

namespace eng::test {

struct BootedWorld {
    // `touch`: input comes from a touch screen, as on a phone.
    BootedWorld(uint32_t seed, glm::ivec2 screen, const std::string& scene = "Level 1",
                bool touch = true)
        : world(Seeded(seed)) {
        world.Get<PlatformInfo>().touchInterface = touch;
        world.Get<Input>().SetScreenSize(screen);
        boot = Game::Boot(world, scene);
    }

    // The bot plays one level aiming for love, without its summary.
    void StartBot() {
        Game::BotOptions options;
        options.outcome = Game::BotOutcome::Love;
        options.printSummary = false;
        world.Get<Game::Bot>().Start(options);
    }

    LogCapture quiet;  // first: it outlives the world
    World world;
    Game::BootResult boot;

private:
    static WorldConfig Seeded(uint32_t seed) {
        WorldConfig config;
        config.seeded = true;
        config.seed = seed;
        return config;
    }
};

}  // namespace eng::test
