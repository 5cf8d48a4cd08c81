// A store that refuses writes (a full browser quota) is not asked again every frame: the
// next attempt comes with the next change, or with an explicit save (background, quit).
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/prefs/prefs.hpp"

namespace {
class RefusingStore : public eng::PrefsStore {
public:
    explicit RefusingStore(int* writes) : writes_(writes) {}
    std::optional<std::string> Read(std::string&) override { return std::nullopt; }
    bool Write(const std::string&, std::string& error) override {
        ++*writes_;
        error = "quota exceeded";
        return false;
    }
    std::optional<std::string> MoveAside() override { return std::nullopt; }
    std::string Describe() const override { return "refusing"; }

private:
    int* writes_;
};
}  // namespace

TEST(PrefsRetry, AFailedWriteWaitsForTheNextChange) {
    eng::LogCapture log;
    eng::World world;
    int writes = 0;
    world.prefs.Open(std::make_unique<RefusingStore>(&writes));
    world.prefs.SetInt("Money", 5);
    world.Step(1.0f);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(world.prefs.GetInt("Money"), 5);  // kept in memory
    world.prefs.SetInt("Money", 6);
    world.Step(1.0f);
    EXPECT_EQ(writes, 2);
    world.RaiseBackground(true);  // the designed save point still tries
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(log.Count("Could not store settings"), 1);
}
