/*
 * Checks how ContentStore treats relative paths: first which ones IsSafeRelative accepts, then
 * which file Resolve finds for one under a root. The second test builds a small tree with links on
 * disk and gives each case a store of its own, so no root carries over from the case before. What
 * Resolve returns must equal the canonical path of the real file.
 */
#include "engine/resources/content.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using eng::ContentStore;

TEST(ContentStore, OnlyPlainRelativePathsAreSafe) {
    struct Case {
        const char* path;
        bool safe;
    };
    const Case cases[] = {
        {"scenes/Level 1.json", true},
        {"prefabs/effects/coin.json", true},
        {"", false},
        {"/etc/passwd", false},
        {"../settings.json", false},
        {"scenes/../../x", false},
        {"scenes//a.json", false},
        {"scenes/./a.json", false},
        {"a\\b.json", false},
        {"c:/x.json", false},
        {"scenes/a.json/", false},
        {"line\nbreak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentStore::IsSafeRelative(c.path), c.safe) << c.path;
}

// The path Resolve gives is the file's real one, whether the folder, or a folder inside
// it, is reached through a link or not (a link is resolved; a path without one is taken
// part by part as it is).
TEST(ContentStore, ResolvesAFileToItsRealPathWhereverLinksLie) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // tree.
    const fs::path base =
        fs::temp_directory_path() / ("eradash-content-real-" + std::to_string(::getpid()));
    // A failed ASSERT_TRUE below returns before the last cleanup, and creating a link throws if
    // its name is taken, so leftovers go first.
    fs::remove_all(base);
    fs::create_directories(base / "real/content/scenes");
    fs::create_directories(base / "real/content/shared");
    std::ofstream(base / "real/content/scenes/a.json") << "{}";
    std::ofstream(base / "real/content/shared/b.json") << "{}";
    fs::create_directory_symlink(base / "real", base / "link");
    fs::create_directory_symlink(base / "real/content/shared", base / "real/content/more");
    struct Case {
        fs::path root;
        const char* rel;
        fs::path real;
    } cases[] = {
        {base / "real/content", "scenes/a.json", base / "real/content/scenes/a.json"},
        {base / "link/content", "scenes/a.json", base / "real/content/scenes/a.json"},
        {base / "real/content", "more/b.json", base / "real/content/shared/b.json"},
        {base / "link/content/", "more/b.json", base / "real/content/shared/b.json"},
    };
    for (const auto& c : cases) {
        ContentStore store;
        store.SetRoots({c.root.string()});
        std::string refused;
        auto got = store.Resolve(c.rel, &refused);
        ASSERT_TRUE(got) << c.root << " " << c.rel << ": " << refused;
        // The expected path is made canonical too, as the temp folder may itself lie behind a
        // link.
        EXPECT_EQ(*got, fs::canonical(c.real).string()) << c.root << " " << c.rel;
    }
    fs::remove_all(base);
}
