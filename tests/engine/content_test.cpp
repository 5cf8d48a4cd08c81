/*
 * A table of paths pins down what the content store accepts: relative paths with forward slashes,
 * spaces included. Empty, absolute, dotted, backslashed, drive-letter and newline paths are
 * refused, and so are empty segments, even at the end.
 */
#include "engine/resources/content.hpp"

#include <gtest/gtest.h>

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
