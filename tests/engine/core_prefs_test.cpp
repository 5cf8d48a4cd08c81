// Stored settings: exact read-back, the crash-safe file and unreadable files.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the settings store against a real file in a scratch folder, which SetUp makes afresh and
// TearDown removes for each test. The tests go through Open, which builds a new store over the
// same path each time, so a value read after a reopen has come through the file and not from
// memory. WriteFile and ReadFile go round the store, to plant a document or look at the stored
// bytes, and Files shows which files a save or a failed load has left behind.
class CorePrefs : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder bears the running test's name, so tests do not see each other's files. It is
        // removed before it is made because a run that was cut short may have left one.
        dir = fs::path(::testing::TempDir()) /
              ("core_prefs_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "settings.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<eng::Prefs> Open() {
        auto p = std::make_unique<eng::Prefs>();
        p->Open(std::make_unique<eng::FilePrefsStore>(file));
        return p;
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a following Open. Binary mode keeps line ends unchanged for the byte comparisons.
    void WriteFile(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Files() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // A directory walk has no set order; sorting lets a test compare the whole list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    std::string file;
};

TEST_F(CorePrefs, ValuesReadBackExactly) {
    const int ints[] = {0, 1, -1, INT_MAX, INT_MIN};
    // The awkward floats: negative zero, the largest, the smallest normal and the smallest
    // denormal. 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already rounded
    // to 16777216 before it is stored.
    const float floats[] = {0.1f,    -0.0f,        1.0f / 3.0f, FLT_MAX, -FLT_MAX,
                            FLT_MIN, FLT_TRUE_MIN, 16777217.0f, 2.0f};
    const std::string strings[] = {"",
                                   "Level 1",
                                   "quote \" backslash \\ slash /",
                                   "line\nbreak\ttab",
                                   "ünïcödé ✓ 😀",
                                   std::string("nul\0inside", 10)};
    {
        auto p = Open();
        for (size_t i = 0; i < std::size(ints); ++i) p->SetInt("i" + std::to_string(i), ints[i]);
        for (size_t i = 0; i < std::size(floats); ++i)
            p->SetFloat("f" + std::to_string(i), floats[i]);
        for (size_t i = 0; i < std::size(strings); ++i)
            p->SetString("s" + std::to_string(i), strings[i]);
        ASSERT_TRUE(p->Save());
    }
    auto p = Open();
    // The default 42 is not among the stored numbers, so a lost key cannot pass for a read value.
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(p->GetInt("i" + std::to_string(i), 42), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) {
        float got = p->GetFloat("f" + std::to_string(i), 42.0f);
        // Compared as bytes because -0.0f == 0.0f is true, and a lost sign would go unnoticed.
        EXPECT_EQ(std::memcmp(&got, &floats[i], sizeof got), 0) << "bit pattern of " << floats[i];
    }
    for (size_t i = 0; i < std::size(strings); ++i)
        EXPECT_EQ(p->GetString("s" + std::to_string(i), "?"), strings[i]);
    // A key read as another type gives the default.
    EXPECT_EQ(p->GetInt("s1", 7), 7);
    EXPECT_EQ(p->GetString("i1", "d"), "d");
    EXPECT_FALSE(p->HasKey("nothing"));
}

TEST_F(CorePrefs, MissingFileMeansNoKeysAndNoWarning) {
    // Capturing starts before Open, since loading is where a warning would come.
    eng::LogCapture log;
    auto p = Open();
    EXPECT_FALSE(p->HasKey("CurrentLevel"));
    EXPECT_EQ(p->GetInt("CurrentLevel", 1), 1);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(Files().empty()) << "opening writes nothing";
}

TEST_F(CorePrefs, UnreadableFileIsMovedAsideWithOneWarning) {
    const std::string bad[] = {
        "{\"version\": 1, \"ints\": {\"Money\": 12",  // cut short
        "", "[1, 2, 3]",
        "{\"ints\": {\"Money\": 3}}",  // no version
    };
    for (const auto& text : bad) {
        // Each text needs an empty folder: the file moved aside and the one saved in the previous
        // round would otherwise add to the count of files below.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteFile(text);
        eng::LogCapture log;
        auto p = Open();
        EXPECT_FALSE(p->HasKey("Money")) << text;
        ASSERT_EQ(log.Records().size(), 1u) << text;
        EXPECT_EQ(log.Records()[0].level, eng::LogLevel::Warning);
        EXPECT_NE(log.Records()[0].message.find("moved aside"), std::string::npos);
        auto files = Files();
        // Exactly one file means the bad one was renamed and not copied: settings.json itself is
        // gone until the next Save.
        ASSERT_EQ(files.size(), 1u) << text;
        EXPECT_EQ(files[0].rfind("settings.json.corrupt-", 0), 0u) << files[0];
        EXPECT_EQ(ReadFile((dir / files[0]).string()), text) << "kept as it was";
        // The game goes on and stores afresh.
        p->SetInt("Money", 4);
        ASSERT_TRUE(p->Save());
        EXPECT_EQ(Open()->GetInt("Money"), 4);
    }
}

TEST_F(CorePrefs, FailedWriteLeavesTheOldFileWhole) {
    {
        auto p = Open();
        p->SetInt("Money", 10);
        ASSERT_TRUE(p->Save());
    }
    const std::string before = ReadFile(file);
    // The temporary file cannot be created: something else sits at its name.
    fs::create_directories(file + ".tmp/blocker");
    auto p = Open();
    p->SetInt("Money", 11);
    eng::LogCapture log;
    // The second call must fail as well: a failed save leaves the change pending, so it is tried
    // again and not reported as done.
    EXPECT_FALSE(p->Save());
    EXPECT_FALSE(p->Save());
    EXPECT_EQ(log.Count("Could not store settings"), 1) << "warned once";
    EXPECT_EQ(p->GetInt("Money"), 11) << "kept in memory";
    EXPECT_EQ(ReadFile(file), before);
    // With the blocker gone, the same store saves the 11 it still holds, without another SetInt.
    fs::remove_all(file + ".tmp");
    EXPECT_TRUE(p->Save()) << "written once it can be";
    EXPECT_EQ(Open()->GetInt("Money"), 11);
    EXPECT_EQ(Files(), (std::vector<std::string>{"settings.json", "settings.json.bak"}))
        << "no temporary file is left behind; the file replaced is the backup";
}

TEST_F(CorePrefs, ValuesThatCannotBeStoredAreRefused) {
    auto p = Open();
    p->SetFloat("ok", 1.5f);
    eng::LogCapture log;
    p->SetFloat("nan", std::nanf(""));
    p->SetFloat("inf", INFINITY);
    // These bytes occur nowhere in valid UTF-8, so the string has no JSON form.
    p->SetString("bytes", "\xff\xfe");
    p->SetString("cut", "\xe2\x9c");  // a character cut in half
    // Keys are checked like values: C0 80 is an overlong form of the zero character, which UTF-8
    // forbids.
    p->SetInt(std::string("key\xc0\x80"), 1);
    // One message for each of the five refused calls; 1.5 under "ok" was set before capturing
    // began and is accepted.
    EXPECT_EQ(log.Count("cannot be stored"), 5);
    EXPECT_FALSE(p->HasKey("nan"));
    EXPECT_FALSE(p->HasKey("bytes"));
    ASSERT_TRUE(p->Save());
    eng::LogCapture reopen;
    auto again = Open();
    EXPECT_EQ(again->GetFloat("ok"), 1.5f) << "the file is still readable";
    EXPECT_TRUE(reopen.Records().empty());
}

// What is written is the document players already have on disk, byte for byte: the
// sections in their order, keys sorted within them, floats as their shortest exact text,
// strings escaped, a section this version does not know kept where it was read.
TEST_F(CorePrefs, TheStoredTextIsTheSameDocumentByteForByte) {
    WriteFile(R"({"version": 1, "ints": {}, "later": {"z": [true, null], "a": 0.5}})");
    {
        auto p = Open();
        p->SetString("Note", "say \"hi\"\n\x01");
        p->SetInt("Money", 250);
        p->SetFloat("Zoom", 2.0f);
        p->SetInt("CurrentLevel", -3);
        p->SetFloat("Volume", 0.8f);
        p->SetString("CurrentSceneName", "Level 3 ✓");
        ASSERT_TRUE(p->Save());
    }
    // Money was set before CurrentLevel but comes after it, as keys are sorted, while "later"
    // keeps z before a. 0.8f is written as 0.800000011920929, the float's value widened to double,
    // and 2.0f keeps its ".0".
    EXPECT_EQ(ReadFile(file), R"({
  "version": 1,
  "ints": {
    "CurrentLevel": -3,
    "Money": 250
  },
  "floats": {
    "Volume": 0.800000011920929,
    "Zoom": 2.0
  },
  "strings": {
    "CurrentSceneName": "Level 3 ✓",
    "Note": "say \"hi\"\n\u0001"
  },
  "later": {
    "z": [
      true,
      null
    ],
    "a": 0.5
  }
}
)");
    // An empty store writes its empty sections.
    fs::remove(file);
    auto p = Open();
    // Set and deleted again, so the store has seen a change but holds no key when it is saved.
    p->SetInt("x", 1);
    p->DeleteKey("x");
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(ReadFile(file), R"({
  "version": 1,
  "ints": {},
  "floats": {},
  "strings": {}
}
)");
}

TEST_F(CorePrefs, WorldStoresChangesAtTheEndOfTheFrame) {
    eng::WorldConfig config;
    // Points the world's own prefs at the test's folder, where Open finds the same settings.json.
    config.dataDir = dir.string();
    eng::World world(config);
    world.Frame(0.01f);
    EXPECT_TRUE(Files().empty()) << "nothing changed, nothing written";
    world.prefs.SetInt("Money", 3);
    world.Frame(0.01f);
    EXPECT_EQ(Open()->GetInt("Money"), 3);
    // Taken after the first write, so a second one in the next frame would show as a later time.
    auto mtime = fs::last_write_time(file);
    world.prefs.SetInt("Money", 3);  // same value
    world.Frame(0.01f);
    // Setting the value already held does not count as a change, so the frame's end has nothing to
    // store.
    EXPECT_FALSE(world.prefs.Dirty());
    EXPECT_EQ(fs::last_write_time(file), mtime);
}

}  // namespace
