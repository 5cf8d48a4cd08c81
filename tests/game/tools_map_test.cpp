// The level map draws each track object with its own symbol where the level puts it,
// and the bot's line to each ending on top.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "game/tools/level_map.hpp"

namespace {
namespace fs = std::filesystem;
using Game::MapKind;

// Checks the picture of a level down to single pixels, together with the data it is drawn from.
// One map is read into a static before the first test and shared by the rest, so a test must leave
// it unchanged. The first test draws copies of it cut down to one object, the second draws it
// whole with the bot's lines, and the third compares its size with the PNG that RunMap writes from
// the same options.
class LevelMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        map = new Game::LevelMap;
        ASSERT_TRUE(Game::ReadLevelMap(Options(), *map, error)) << error;
    }
    static void TearDownTestSuite() { delete map; }
    // A level with every kind of track object, kept apart from the season's tuning.
    static Game::MapOptions Options() {
        Game::MapOptions options;
        options.level = "Map Level";
        options.contentDir = ERADASH_FIXTURES "/tools/map";
        return options;
    }
    static Game::LevelMap* map;
};
Game::LevelMap* LevelMapTest::map = nullptr;

// Channel distance of two colours, 0..255.
int Distance(glm::u8vec4 a, glm::vec4 b) {
    // The drawn colour is in bytes and the wanted one in 0..1, so the latter is scaled first.
    // Adding 0.5 before the cast rounds to nearest: 0.78 gives 198.9 and so 199, where plain
    // truncation would give 198. Alpha is dropped on both sides.
    const glm::ivec3 d = glm::ivec3(glm::vec3(a)) - glm::ivec3(glm::vec3(b) * 255.0f + 0.5f);
    return std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)});
}

TEST_F(LevelMapTest, EverySymbolIsDrawnWhereTheLevelPutsIt) {
    std::map<MapKind, int> counts;
    for (const auto& o : map->objects) ++counts[o.kind];
    // Indexing adds a zero for a kind the level lacks, so its absence fails the expectation
    // instead of throwing.
    for (MapKind k :
         {MapKind::GateUp, MapKind::GateDown, MapKind::ClockUp, MapKind::ClockDown, MapKind::Coin,
          MapKind::Wall, MapKind::TimeZone, MapKind::Bomb, MapKind::Finish})
        EXPECT_GT(counts[k], 0) << "the level has objects of kind " << static_cast<int>(k);
    EXPECT_EQ(counts[MapKind::GateUp], counts[MapKind::GateDown]) << "gates come in pairs";
    EXPECT_EQ(map->gateRows.size(), static_cast<size_t>(counts[MapKind::GateUp]));

    // Each object drawn alone (objects overlap on the track: a coin on a wall, a gate in a
    // time zone), with no line over it.
    for (const auto& o : map->objects) {
        Game::LevelMap one = *map;
        one.paths.clear();
        one.objects = {o};
        Game::MapPicture picture(one, 12);
        Game::Raster r = picture.Draw();
        const glm::vec2 c = picture.Pixel((o.min.x + o.max.x) / 2, o.Z());
        const std::string where =
            "kind " + std::to_string(static_cast<int>(o.kind)) + " at z " + std::to_string(o.Z());
        glm::vec2 at = c;
        glm::vec4 want = Game::KindColor(o.kind);
        switch (o.kind) {
            case MapKind::GateUp:
            case MapKind::GateDown:  // a white arrow in the middle: look beside it
                // A tenth of the width in from the edge: a gate from x -3 to 0 is sampled at -2.7.
                at.x = picture.Pixel(o.min.x + (o.max.x - o.min.x) * 0.1f, o.Z()).x;
                break;
            case MapKind::ClockUp:
            case MapKind::ClockDown:
                at.y += 4;
                break;
            case MapKind::TimeZone:  // see-through over the track
                // The zone's own alpha weighs it against the track colour: at alpha 0.5, a red of
                // 0.2 over 0.78 should read 0.49.
                want = glm::mix(glm::vec4(0.78f, 0.76f, 0.72f, 1), want, want.a);
                break;
            case MapKind::Bomb:  // a dark disc with a red cross
                at.y += 3;
                break;
            default:
                break;
        }
        // The finish has both dark and light parts, so one sampled pixel could rightly be either.
        // A row through its centre is counted instead, a little in from both sides, and the
        // single-pixel check below is skipped.
        if (o.kind == MapKind::Finish) {
            int dark = 0, light = 0;
            const glm::vec2 a = picture.Pixel(o.min.x, o.max.y),
                            b = picture.Pixel(o.max.x, o.min.y);
            for (int x = static_cast<int>(a.x) + 1; x < static_cast<int>(b.x) - 1; ++x) {
                const glm::u8vec4 px = r.At(x, static_cast<int>(c.y));
                dark += px.r < 60;
                light += px.r > 200;
            }
            EXPECT_GT(dark, 4) << where;
            EXPECT_GT(light, 4) << where;
            continue;
        }
        EXPECT_LE(Distance(r.At(static_cast<int>(at.x), static_cast<int>(at.y)), want), 8) << where;
    }
}

TEST_F(LevelMapTest, TheBotsLinesReachEachEndingAndCarryTheirForms) {
    ASSERT_EQ(map->paths.size(), 3u);
    Game::MapPicture picture(*map, 12);
    Game::Raster r = picture.Draw();
    for (const auto& path : map->paths) {
        EXPECT_TRUE(path.reached) << path.outcome;
        ASSERT_GT(path.points.size(), 100u);
        EXPECT_EQ(path.formsAtGates.size(), map->gateRows.size());
        for (const auto& f : path.formsAtGates) EXPECT_FALSE(f.empty()) << path.outcome;
    }
    // The love line is drawn last, on top of the others.
    const auto& love = map->paths.back();
    ASSERT_EQ(love.outcome, "love");
    // A point holds x and the distance along the track, so its y goes where Pixel takes z. The
    // size asserted above keeps the index in range.
    const glm::vec2 mid = love.points[love.points.size() / 2];
    const glm::vec2 px = picture.Pixel(mid.x, mid.y);
    EXPECT_LE(
        Distance(r.At(static_cast<int>(px.x), static_cast<int>(px.y)), Game::OutcomeColor("love")),
        8);
}

TEST_F(LevelMapTest, TheCommandWritesATallPngOfThePicturesSize) {
    const std::string out = ::testing::TempDir() + "map-level.png";
    Game::MapOptions options = Options();
    ASSERT_EQ(Game::RunMap(options, out), 0);
    std::ifstream in(out, std::ios::binary);
    // Zeroed, so that a missing or short file reads as width 0. A PNG opens with an 8-byte
    // signature and the length and type of its first chunk, 4 bytes each, which puts the width at
    // 16 and the height at 20.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be32 = [&](int at) {
        // PNG stores numbers with the high byte first: 0, 0, 1, 44 is 256 + 44 = 300.
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    Game::MapPicture picture(*map, options.pixelsPerUnit);
    EXPECT_EQ(be32(16), picture.Width());
    EXPECT_EQ(be32(20), picture.Height());
    const float length = map->beloved.y - map->playerStart.y;
    EXPECT_GE(picture.Height(), static_cast<int>(length * 12)) << "the whole length, to scale";
    EXPECT_GT(picture.Height(), 4 * picture.Width());
    // Must come before the failing run below, or the file of the first run would still be there
    // when the last check expects none.
    fs::remove(out);

    Game::MapOptions missing;
    missing.level = "No Such Level";
    EXPECT_EQ(Game::RunMap(missing, out), 1);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
