// The level formatter: one track object per line, short values inline, stable, and never
// destroying a file it cannot read.
#include "game/tools/format.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/resources/content.hpp"

namespace fs = std::filesystem;

namespace {

// Reads the bytes untranslated, so comparisons with expected text also catch a changed line
// ending. A file that cannot be opened gives an empty string, not a failure of its own.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Call it only from inside a running test: current_test_info() is null elsewhere. The test name
// keeps tests apart, and since the same seed and name give the same path, leftovers of an earlier
// run are removed first.
fs::path TempDir() {
    fs::path d =
        fs::temp_directory_path() /
        ("eradash_format_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(Format, SceneObjectsTakeOneLineEachAndTheResultIsStable) {
    // The input is wrapped at odd places and its keys are not in alphabetical order, so the
    // expected text shows that line breaks come from the formatter while key order comes from the
    // document.
    eng::Json doc = eng::Json::parse(R"({"objects": [
        {"prefab": "track/gate_pair", "transform": {"position": [0, 0, 16]}, "childOverrides":
          {"UpGate": {"override": {"Gate": {"evolutionRateChange": 0.1}}},
           "DownGate": {"override": {"Gate": {"evolutionRateChange": 0.1}}}}},
        {"prefab": "track/coin", "transform": {"position": [1.5, 0, 20.25]}}],
        "comment": "Wet meadow — a note"})");
    std::string once = Game::FormatJson(doc);
    EXPECT_EQ(
        once,
        "{\n"
        "  \"objects\": [\n"
        "    {\"prefab\": \"track/gate_pair\", \"transform\": {\"position\": [0, 0, 16]}, "
        "\"childOverrides\": {\"UpGate\": {\"override\": {\"Gate\": {\"evolutionRateChange\": "
        "0.1}}}, \"DownGate\": {\"override\": {\"Gate\": {\"evolutionRateChange\": 0.1}}}}},\n"
        "    {\"prefab\": \"track/coin\", \"transform\": {\"position\": [1.5, 0, 20.25]}}\n"
        "  ],\n"
        "  \"comment\": \"Wet meadow — a note\"\n"
        "}\n");
    // Output must be a fixed point; otherwise check mode would report a file that had just been
    // formatted.
    EXPECT_EQ(Game::FormatJson(eng::Json::parse(once)), once);
}

TEST(Format, LongValuesOutsideScenesBreakButVectorsNeverDo) {
    // The list here is "children", not "objects", so the rule of one line per track object gives
    // way to the width limit.
    eng::Json doc = eng::Json::parse(R"({"name": "Rocks", "children": [
        {"name": "A", "transform": {"position": [12.5, 0, 40], "scale": [2, 1.5, 2]}, "components": {"MeshRenderer": {"mesh": "Sphere", "material": {"color": "#6d6257"}}}},
        {"name": "B"}]})");
    std::string text = Game::FormatJson(doc);
    std::istringstream lines(text);
    // size() counts bytes, which equals characters here because the document is plain ASCII.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), static_cast<size_t>(Game::FORMAT_WIDTH)) << line;
    EXPECT_NE(text.find("\"position\": [12.5, 0, 40]"), std::string::npos) << text;
    EXPECT_NE(text.find("    {\"name\": \"B\"}\n"), std::string::npos) << text;
    // Breaking lines may change only whitespace: parsed again, the text must equal the original
    // document.
    EXPECT_EQ(eng::Json::parse(text), doc);
    EXPECT_EQ(Game::FormatJson(eng::Json::parse(text)), text);
}

TEST(Format, FilesAreRewrittenInPlaceOnlyWhenReadableAndCheckLeavesThemAlone) {
    fs::path dir = TempDir();
    const std::string messy = "{\"objects\":[{\"prefab\":\"track/coin\"}]}";
    const std::string broken = "{\"objects\": [{\"prefab\": \"track/coin\",]}";
    Write(dir / "a.json", messy);
    Write(dir / "b.json", broken);

    // With checkOnly, changed means the file would be rewritten; the bytes on disk must still be
    // the messy ones.
    auto check = Game::FormatFile((dir / "a.json").string(), /*checkOnly=*/true);
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(check.changed);
    EXPECT_EQ(Slurp(dir / "a.json"), messy);

    auto fixed = Game::FormatFile((dir / "a.json").string(), false);
    EXPECT_TRUE(fixed.ok && fixed.changed);
    EXPECT_EQ(Slurp(dir / "a.json"),
              "{\n  \"objects\": [\n    {\"prefab\": \"track/coin\"}\n  ]\n}\n");
    // A second run finds nothing to do, so changed also tells a caller whether formatting was
    // needed.
    auto again = Game::FormatFile((dir / "a.json").string(), false);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);

    auto bad = Game::FormatFile((dir / "b.json").string(), false);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("not valid JSON"), std::string::npos) << bad.error;
    // The stray comma makes parsing fail, and the file must keep its exact bytes, with no
    // b.json.formatting left beside it.
    EXPECT_EQ(Slurp(dir / "b.json"), broken);
    EXPECT_FALSE(Game::FormatFile((dir / "missing.json").string(), false).ok);
    EXPECT_FALSE(fs::exists(dir / "b.json.formatting"));
    fs::remove_all(dir);
}

TEST(Format, ShippedLevelsAndTheLevelBaseAreFormatted) {
    fs::path root = eng::ContentStore::DefaultRoot();
    std::vector<fs::path> files = {root / "prefabs/level.json"};
    // Each entry of scenes is taken whatever its extension, while the scenery folder is optional
    // and filtered to .json.
    for (auto& e : fs::directory_iterator(root / "scenes")) files.push_back(e.path());
    if (fs::is_directory(root / "prefabs/scenery"))
        for (auto& e : fs::directory_iterator(root / "prefabs/scenery"))
            if (e.path().extension() == ".json") files.push_back(e.path());
    for (const auto& f : files) {
        // Check mode keeps the test from rewriting the shipped content it judges.
        auto r = Game::FormatFile(f.string(), /*checkOnly=*/true);
        EXPECT_TRUE(r.ok) << f << ": " << r.error;
        EXPECT_FALSE(r.changed) << f << " is not formatted: run eradash format " << f;
    }
}
