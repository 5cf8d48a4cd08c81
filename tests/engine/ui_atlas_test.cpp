// The UI atlas: the file the build bakes carries every sprite the UI may name and the
// glyphs the texts use; a damaged file is refused with a reason instead of being read
// past its end, and the game then still draws its sprites.
#ifdef ERADASH_HAS_DESKTOP
#include "engine/render/gl/ui_atlas.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/ui/ui.hpp"

namespace {

using eng::gl::AtlasData;

std::string ReadAll(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error, so callers check for
    // that. Binary mode keeps the bytes unchanged on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UiAtlas, TheBakedFileHoldsEverySpriteAndTheGlyphsTheGameWrites) {
    std::string bytes = ReadAll(ERADASH_UI_ATLAS);
    ASSERT_FALSE(bytes.empty()) << "the build did not bake " << ERADASH_UI_ATLAS;
    AtlasData data;
    std::string error;
    // Fatal on failure, since everything below reads the decoded data.
    ASSERT_TRUE(eng::gl::DecodeAtlas(bytes, data, error)) << error;
    for (const auto& name : eng::BuiltinSprites())
        EXPECT_TRUE(data.sprites.count(name)) << "sprite " << name << " is not in the atlas";
    // Latin text, the heart of the partner's era and the minus of a lost era.
    for (uint32_t cp : {uint32_t('A'), uint32_t('9'), uint32_t(','), 0x2665u, 0x2212u, 0xE9u})
        EXPECT_TRUE(data.glyphs.count(cp)) << "U+" << std::hex << cp;
    const auto& a = data.glyphs.at('A');
    EXPECT_GT(a.size.x, 0);
    EXPECT_GT(a.advance, 0);
    // One byte per pixel, stored row by row; the index below relies on this.
    EXPECT_EQ(data.pixels.size(), static_cast<size_t>(data.width * data.height));
    // The white block reads as solid: plain rectangles depend on it.
    glm::ivec2 white = glm::ivec2(data.white * glm::vec2(data.width, data.height));
    // data.white is a texture coordinate from 0 to 1; scaled by the size and truncated it names a
    // pixel, found at y * width + x.
    EXPECT_EQ(data.pixels[static_cast<size_t>(white.y * data.width + white.x)], 255);
}

TEST(UiAtlas, EncodeAndDecodeGiveBackTheSameAtlas) {
    AtlasData data;
    std::string error;
    // The font path does not exist. Baking must name it in the error and still place both sprites,
    // which the comparisons below need.
    eng::gl::BakeAtlas("/nonexistent.ttf", {"heart", "coin"}, data, error);
    EXPECT_NE(error.find("/nonexistent.ttf"), std::string::npos) << error;
    // Without a font there are no glyphs, so one is added by hand. Its negative offset checks that
    // signs survive the round trip.
    data.glyphs['x'] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {1, -20}, {12, 22}, 15};
    AtlasData back;
    ASSERT_TRUE(eng::gl::DecodeAtlas(eng::gl::EncodeAtlas(data), back, error)) << error;
    EXPECT_EQ(back.width, data.width);
    EXPECT_EQ(back.height, data.height);
    EXPECT_EQ(back.pixels, data.pixels);
    EXPECT_EQ(back.sprites.size(), 2u);
    EXPECT_EQ(back.sprites.at("coin").uvMax, data.sprites.at("coin").uvMax);
    EXPECT_EQ(back.glyphs.at('x').offset, glm::vec2(1, -20));
    EXPECT_EQ(back.glyphs.at('x').advance, 15);
}

TEST(UiAtlas, DamagedFilesAreRefusedWithAReason) {
    AtlasData data;
    std::string error;
    eng::gl::BakeAtlas("", {"heart"}, data, error);
    data.glyphs['x'] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {1, -20}, {12, 22}, 15};
    const std::string good = eng::gl::EncodeAtlas(data);
    // Takes the string by value, so good stays intact and each case damages its own copy. The four
    // bytes at the offset are overwritten in place and must lie inside the string.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    // Byte 44: ten four-byte words come first, then four more bytes.
    const size_t glyphUv = 4 * 10 + 4;  // the first glyph's uvMin.x
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // Each row spoils one thing, and the last column is a word the reason must contain, so a file
    // refused for some other cause fails the test.
    const Case cases[] = {
        {"empty", "", "not an atlas"},
        {"another format", "\x89PNG\r\n\x1a\n", "not an atlas"},
        {"a later version", put32(good, 4, 99), "version"},
        {"a texture too wide to allocate", put32(good, 8, 1u << 30), "size"},
        {"no height", put32(good, 12, 0), "size"},
        {"more glyphs than the file holds", put32(good, 36, 60000), "glyph"},
        {"a glyph outside the texture", put32(good, glyphUv, 0x40400000), "glyph"},  // 3.0f
        {"cut inside the pixels", good.substr(0, good.size() - 10), "pixels"},
        {"cut inside the tables", good.substr(0, 60), "table"},
        {"bytes after the end", good + "x", "after"},
    };
    // out and why are new for each case, so a reason left over from an earlier one cannot satisfy
    // the check.
    for (const auto& c : cases) {
        AtlasData out;
        std::string why;
        EXPECT_FALSE(eng::gl::DecodeAtlas(c.bytes, out, why)) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }
    // The undamaged bytes still decode, which shows that the refusals came from the edits.
    ASSERT_TRUE(eng::gl::DecodeAtlas(good, data, error)) << error;
}

TEST(UiAtlas, ABrokenAtlasFileLeavesTheSpritesAndSaysWhyTextIsMissing) {
    const std::string path = ::testing::TempDir() + "broken.atlas";
    {
        // The stream lives in its own block, so the file is flushed and closed before Build reads
        // it. It holds only 24 bytes, fewer than the 44 that come before the first glyph's
        // coordinates.
        std::ofstream out(path, std::ios::binary);
        out << "EDUA" << std::string(20, '\xff');
    }
    eng::gl::UiAtlas atlas;
    atlas.Build(path);
    EXPECT_FALSE(atlas.HasFont());
    EXPECT_NE(atlas.Error().find(path), std::string::npos) << atlas.Error();
    glm::vec2 a, b;
    // Sprites must be there without the file, while the font is reported missing and the error
    // names the path.
    EXPECT_TRUE(atlas.SpriteUv("heart", a, b));
    EXPECT_GT(atlas.Width(), 0);
    std::remove(path.c_str());

    // The counterpart: with the real file the atlas comes from the bake and reports no error.
    eng::gl::UiAtlas baked;
    baked.Build(ERADASH_UI_ATLAS);
    EXPECT_TRUE(baked.FromBakedFile()) << baked.Error();
    EXPECT_TRUE(baked.Error().empty()) << baked.Error();
}

}  // namespace

#endif
