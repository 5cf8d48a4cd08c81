// A long run holds no more memory than a short one: what the engine records of a level
// (sounds played, analytics events) is kept only for the most recent ones.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/analytics/analytics.hpp"
#include "engine/audio/audio.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/headless/headless.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"

namespace fs = std::filesystem;

namespace {

// Bytes the program has allocated and not freed: finer than resident memory, which the
// allocator hands out in whole pages and keeps after a free.
double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

size_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(LongRun, RecordsKeepOnlyTheMostRecent) {
    eng::World world;
    auto& mobile = world.Get<eng::Analytics>().mobile;
    for (int i = 0; i < 1000; ++i) {
        mobile.ReportEvent("Level " + std::to_string(i) + " Started!");
        mobile.SendEventsBuffer();
    }
    EXPECT_EQ(mobile.sent.size(), mobile.sent.Limit());
    EXPECT_EQ(mobile.sent.back(), "Level 999 Started!") << "the newest is kept";
    EXPECT_EQ(mobile.sent.front(),
              "Level " + std::to_string(1000 - mobile.sent.Limit()) + " Started!");
    EXPECT_EQ(mobile.sent.Dropped(), 1000 - mobile.sent.Limit());

    eng::NullAudioBackend null;
    for (int i = 0; i < 1000; ++i) {
        eng::PlayRecord r;
        r.clip = "c" + std::to_string(i);
        null.OnPlay(r);
    }
    EXPECT_EQ(null.played.size(), null.played.Limit());
    EXPECT_EQ(null.played.back().clip, "c999");
}

TEST(LongRun, TwoHundredLevelsHoldTheMemoryOfTwenty) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine, so resident memory "
                    "says nothing here; the records' bounds are checked above";
#endif
    fs::path dir = fs::path(::testing::TempDir()) / ("long_run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    eng::WorldConfig config;
    config.dataDir = dir.string();
    config.seeded = true;
    config.seed = 7;
    eng::World world(config);
    ASSERT_TRUE(Game::Boot(world).ok);
    Game::BotOptions options;
    options.levels = 200;
    auto& bot = world.Get<Game::Bot>();
    bot.Start(options);
    size_t at20 = 0;
    double heap20 = 0;
    eng::HeadlessPlatform runner(world);
    runner.Run(0, [&] {
        if (!at20 && bot.Results().size() == 20) {
            at20 = ResidentBytes();
            heap20 = HeapInUse();
        }
        return !bot.Done();
    });
    size_t at200 = ResidentBytes();
    double heap200 = HeapInUse();
    ASSERT_EQ(bot.Results().size(), 200u);
    ASSERT_GT(at20, 0u);
    EXPECT_LT(static_cast<double>(at200) - static_cast<double>(at20), 1024.0 * 1024.0)
        << "resident memory after level 20: " << at20 << " bytes, after level 200: " << at200;
    // The bot's own table of results grows by design, about a hundred bytes a level; a
    // record kept for every level would add several kilobytes a level.
    EXPECT_LT(heap200 - heap20, 128.0 * 1024)
        << "heap in use after level 20: " << heap20 << " bytes, after level 200: " << heap200;
    fs::remove_all(dir);
}

}  // namespace
