/*
 * Runs the folder watcher over a real temporary folder, in both of its modes, and checks which
 * paths a poll reports after a write, a new folder, a deletion and a rename. The fixture fills the
 * folder before a test makes its watcher, so the starting file counts as known and the first poll
 * is empty. A poll uses up what it reports, so the order of writes and polls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/watch/folder_watcher.hpp"

namespace {
namespace fs = std::filesystem;
using eng::FolderWatcher;

void Write(const fs::path& p, const std::string& text) {
    // A file stream does not create missing folders, so they come first. The temporary stream
    // closes at the end of its statement, which puts the text on disk before the next poll.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class FolderWatch : public ::testing::TestWithParam<FolderWatcher::Mode> {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("watch-" + std::to_string(static_cast<int>(GetParam())) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        Write(dir / "scenes" / "a.json", "{}");
    }
    void TearDown() override { fs::remove_all(dir); }
    FolderWatcher Make() {
        return FolderWatcher(dir.string(), GetParam(), std::chrono::milliseconds(0));
    }
    fs::path dir;
};

TEST_P(FolderWatch, ReportsWritesNewFoldersAndDeletionsOnceEach) {
    FolderWatcher watch = Make();
    EXPECT_EQ(watch.Notified(), GetParam() == FolderWatcher::Mode::Auto);
    EXPECT_TRUE(watch.Poll().empty()) << "nothing changed yet";

    // The text grows from 2 to 15 bytes, so the file differs in size even if both writes get the
    // same timestamp.
    Write(dir / "scenes" / "a.json", "{\"objects\": []}");
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{"scenes/a.json"});
    EXPECT_TRUE(watch.Poll().empty()) << "a change is told once";

    // A folder made after the watch started, and a file in it.
    Write(dir / "prefabs" / "track" / "rock.json", "{}");
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{"prefabs/track/rock.json"});
    Write(dir / "prefabs" / "track" / "rock.json", "{\"objects\": [1]}");
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{"prefabs/track/rock.json"});

    fs::remove(dir / "scenes" / "a.json");
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{"scenes/a.json"});
}

TEST_P(FolderWatch, AnEditorsSaveByRenameIsTheFileItReplaces) {
    FolderWatcher watch = Make();
    Write(dir / "scenes" / "a.json.new", "{\"objects\": [2]}");
    fs::rename(dir / "scenes" / "a.json.new", dir / "scenes" / "a.json");
    // The temporary name may be reported too, so the test searches for the final path instead of
    // comparing the whole list.
    std::vector<std::string> changed = watch.Poll();
    EXPECT_NE(std::find(changed.begin(), changed.end(), "scenes/a.json"), changed.end());
}

INSTANTIATE_TEST_SUITE_P(Modes, FolderWatch,
                         ::testing::Values(FolderWatcher::Mode::Auto, FolderWatcher::Mode::Poll),
                         [](const auto& info) {
                             return info.param == FolderWatcher::Mode::Auto ? "Notified"
                                                                            : "Scanned";
                         });

}  // namespace
