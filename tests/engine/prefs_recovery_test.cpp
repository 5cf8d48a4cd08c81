// Stored settings that went wrong outside the game: a bad value, a document that cannot
// be read, two of them in a second, a newer version, sections this version does not know,
// and things that are not files at all. Nothing the player stored is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log/log.hpp"
#include "engine/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

class PrefsRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id keep tests that run at the same time out of each
        // other's folders.
        base = fs::path(::testing::TempDir()) /
               ("prefs_recovery_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(base);
        // The settings live one level down, which leaves room in the base folder for a file
        // outside the settings folder.
        dir = base / "data";
        fs::create_directories(dir);
        file = (dir / "settings.json").string();
    }
    void TearDown() override { fs::remove_all(base); }
    // Each call makes a new Prefs on the same path, so values seen after a second Open have come
    // from the disk and not from memory.
    std::unique_ptr<eng::Prefs> Open() {
        auto p = std::make_unique<eng::Prefs>();
        p->Open(std::make_unique<eng::FilePrefsStore>(file));
        return p;
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Binary mode keeps the bytes as they are, which the byte-for-byte checks need. A file that
    // cannot be opened reads as an empty string.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Finds the moved documents by the start of their names; rfind with position 0 matches at the
    // beginning only. A folder is listed in no fixed order, hence the sort.
    std::vector<std::string> Aside() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0)
                out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path base, dir;
    std::string file;
};

TEST_F(PrefsRecovery, ABadValueDropsOnlyItsKey) {
    // The numbers sit just beyond a limit or are of the wrong kind: 18446744073709551615 is the
    // largest unsigned 64-bit value, -2147483649 is one below the smallest 32-bit int, and 1e300
    // fits a double but not a float. 1e99 is a whole number, yet JSON reads it as floating point.
    struct Case {
        const char* section;
        const char* bad;
        const char* warning;
    } cases[] = {
        {"ints", R"("Money": "3")", R"(int "Money" is not an integer)"},
        {"ints", R"("Money": 1e99)", R"(int "Money" is not an integer)"},
        {"ints", R"("Money": 18446744073709551615)", R"(int "Money" is out of range)"},
        {"ints", R"("Money": -2147483649)", R"(int "Money" is out of range)"},
        {"floats", R"("Money": 1e300)", R"(float "Money" is not a number)"},
        {"strings", R"("Money": 3)", R"(string "Money" is not a string)"},
    };
    for (const auto& c : cases) {
        // Starts each case from an empty folder, so no file left by the case before can be loaded
        // or counted.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The sections are left without their closing brace so that the bad entry can be added to
        // one of them. The first case gives "ints": {"Level": 7, "Money": "3", and the braces
        // follow when the text is joined.
        std::string sections[3] = {R"("ints": {"Level": 7)", R"("floats": {"Volume": 0.5)",
                                   R"("strings": {"Scene": "Level 3")"};
        for (auto& s : sections)
            if (s.find(c.section) != std::string::npos) s += ", " + std::string(c.bad);
        const std::string text =
            "{\"version\": 1, " + sections[0] + "}, " + sections[1] + "}, " + sections[2] + "}}";
        Write(file, text);
        eng::LogCapture log;
        auto p = Open();
        EXPECT_FALSE(p->HasKey("Money")) << text;
        EXPECT_EQ(p->GetInt("Level"), 7) << text;
        EXPECT_FLOAT_EQ(p->GetFloat("Volume"), 0.5f) << text;
        EXPECT_EQ(p->GetString("Scene"), "Level 3") << text;
        // Exactly one record shows that the good neighbours raise no warning of their own. It also
        // has to hold before the first record is read.
        ASSERT_EQ(log.Records().size(), 1u) << text;
        EXPECT_NE(log.Records()[0].message.find(c.warning), std::string::npos)
            << log.Records()[0].message;
        EXPECT_TRUE(Aside().empty()) << "a readable document stays where it is";
    }
    // A whole section of the wrong shape is one bad value too.
    Write(file, R"({"version": 1, "ints": [1, 2], "strings": {"Scene": "Level 2"}})");
    eng::LogCapture log;
    auto p = Open();
    EXPECT_EQ(p->GetString("Scene"), "Level 2");
    EXPECT_EQ(log.Count("\"ints\" is not an object"), 1);
}

// The three texts are unreadable in different ways: cut off, not JSON at all, and valid JSON that
// is not an object.
TEST_F(PrefsRecovery, UnreadableDocumentsMovedAsideInOneSecondKeepSeparateNames) {
    const std::string texts[] = {"{\"version\": 1, \"ints\": {\"Money\": 1", "not json", "[]"};
    for (const auto& t : texts) {
        Write(file, t);
        eng::LogCapture quiet;
        // The returned Prefs is dropped at once: opening alone must move the document, without a
        // save.
        Open();
    }
    auto aside = Aside();
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> kept;
    for (const auto& a : aside) kept.push_back(Read(a));
    // The order of the file names need not be the order of writing, so both lists are sorted and
    // compared by content.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> want(std::begin(texts), std::end(texts));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want) << "each moved document kept whole";
}

// The backup is one save behind the main file: after saving 10 and then 11, the main file holds 11
// and the backup 10. Losing the main file therefore costs the last save and no more.
TEST_F(PrefsRecovery, TheLastGoodFileIsTheBackupAndIsUsedWhenTheMainOneIsUnreadable) {
    {
        auto p = Open();
        p->SetInt("Money", 10);
        ASSERT_TRUE(p->Save());
        EXPECT_FALSE(fs::exists(file + ".bak")) << "nothing to back up before the first file";
        p->SetInt("Money", 11);
        ASSERT_TRUE(p->Save());
    }
    ASSERT_TRUE(fs::exists(file + ".bak"));
    EXPECT_NE(Read(file + ".bak").find("\"Money\": 10"), std::string::npos);

    Write(file, "{\"version\": 1, \"ints\": {\"Mon");  // torn by something else
    eng::LogCapture log;
    auto p = Open();
    EXPECT_EQ(p->GetInt("Money"), 10) << "the backup's values";
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_NE(log.Records()[0].message.find("loaded the last good copy"), std::string::npos)
        << log.Records()[0].message;
    EXPECT_EQ(Aside().size(), 1u);
    // Nothing was set since opening, so the recovered values themselves must count as unsaved;
    // otherwise they would stay in the backup alone.
    EXPECT_TRUE(p->Dirty()) << "written back as the main file";
    ASSERT_TRUE(p->Save());
    EXPECT_EQ(Open()->GetInt("Money"), 10);

    // A backup that is unreadable as well: a fresh start, both kept.
    Write(file, "garbage");
    Write(file + ".bak", "garbage too");
    eng::LogCapture log2;
    EXPECT_FALSE(Open()->HasKey("Money"));
    EXPECT_TRUE(log2.Contains("starting with no settings"));
    EXPECT_EQ(Read(file + ".bak"), "garbage too");
}

// Read-only here concerns the store, not the values: reading and setting go on in memory while
// nothing reaches the file.
TEST_F(PrefsRecovery, ANewerVersionIsNeverWrittenOver) {
    const std::string text =
        R"({"version": 2, "ints": {"Money": 5}, "cloud": {"account": "x", "slots": [1, 2]}})";
    Write(file, text);
    eng::LogCapture log;
    auto p = Open();
    EXPECT_EQ(p->GetInt("Money"), 5) << "what this version understands is still read";
    EXPECT_EQ(log.Count("newer version (2)"), 1);
    EXPECT_TRUE(p->ReadOnly());
    p->SetInt("Money", 6);
    EXPECT_EQ(p->GetInt("Money"), 6) << "plays on from memory";
    // The changed value must not make a write due, or a caller that waits for this would keep
    // trying a save that is refused.
    EXPECT_FALSE(p->WriteDue());
    EXPECT_FALSE(p->Save()) << "not stored";
    EXPECT_EQ(Read(file), text) << "byte for byte as it was";
    EXPECT_EQ(log.Records().size(), 1u) << "one warning in all";
}

TEST_F(PrefsRecovery, SectionsThisVersionDoesNotKnowAreWrittenBack) {
    Write(file,
          R"({"version": 1, "ints": {"Money": 5}, "achievements": {"first": true}, "note": "hi"})");
    auto p = Open();
    p->SetInt("Money", 6);
    ASSERT_TRUE(p->Save());
    // Compares the parsed values and not the text, since saving may lay the document out
    // differently. The unknown entries are an object and a plain string, so both shapes are
    // covered.
    auto doc = nlohmann::json::parse(Read(file));
    EXPECT_EQ(doc["ints"]["Money"], 6);
    EXPECT_EQ(doc["achievements"], nlohmann::json({{"first", true}}));
    EXPECT_EQ(doc["note"], "hi");
    EXPECT_EQ(doc["version"], 1);
}

TEST_F(PrefsRecovery, SettingsThatAreNotAFileOfTheFolderAreNotRead) {
    Write(base / "elsewhere.json", R"({"version": 1, "ints": {"Money": 99}})");
    // Taken before the cases run, so the last check can tell whether a save went through the link.
    const std::string outside = Read(base / "elsewhere.json");
    struct Case {
        const char* what;
        // Each action runs only after the folder has been made anew, as it needs the settings path
        // to be free.
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directories(file); }},
        {"a link out", [&] { fs::create_symlink(base / "elsewhere.json", file); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        eng::LogCapture log;
        auto p = Open();  // returns at once: a FIFO is never waited on
        EXPECT_FALSE(p->HasKey("Money")) << c.what;
        ASSERT_EQ(log.Records().size(), 1u) << c.what;
        EXPECT_NE(log.Records()[0].message.find("could not be read"), std::string::npos)
            << log.Records()[0].message;
        p->SetInt("Money", 1);
        // Unlike a newer version, these do not block saving: the save must put a regular file in
        // their place.
        ASSERT_TRUE(p->Save()) << c.what;
        // symlink_status looks at the entry itself. Plain status would follow a link and report
        // its target as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.what;
        EXPECT_EQ(Open()->GetInt("Money"), 1) << c.what;
        EXPECT_EQ(Read(base / "elsewhere.json"), outside) << "the link's target is untouched";
    }
}

// A store whose unreadable text cannot be moved aside (the browser's quota is full).
class StuckStore : public eng::MemoryPrefsStore {
public:
    // An empty result tells Prefs that the text is still in place. The rest is the memory store's,
    // whose text and write count the test reads.
    std::optional<std::string> MoveAside() override { return std::nullopt; }
};

TEST_F(PrefsRecovery, AnUnreadableDocumentThatCannotBeMovedIsLeftAlone) {
    auto store = std::make_unique<StuckStore>();
    store->text = "not json";
    // Ownership moves into the Prefs below, which lives to the end of the test, so this pointer
    // stays valid for the last checks.
    StuckStore* s = store.get();
    eng::LogCapture log;
    eng::Prefs p;
    p.Open(std::move(store));
    EXPECT_EQ(log.Count("could not be moved aside"), 1);
    p.SetInt("Money", 3);
    // The store holds the only copy of the unreadable text, so a save would destroy it. The count
    // of 0 shows that no write was even tried.
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(s->text, "not json");
    EXPECT_EQ(s->writes, 0);
}

}  // namespace
