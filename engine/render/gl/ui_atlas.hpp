// The UI's one texture: a solid white block (plain rectangles), the font's glyphs and the
// built-in sprites, all stored as signed distances. One texture means the whole UI draws
// in one call; distances mean crisp edges at every size, and outlines, shadows and glows
// come from the same texels by moving the edge threshold.
//
// The atlas is baked at build time (app/bake_ui_atlas.cpp writes fonts/ui.atlas) and
// read at start-up. Given a TrueType file instead, it bakes the same atlas in place, so
// a binary run away from its build folder still draws text.
//
// Encoding: a texel holds 0.5 on the shape's edge, more inside, less outside. For glyphs
// one atlas pixel of distance is GLYPH_STEP of value; for sprites one unit (a sprite
// spans -1..1 inside its rectangle) is SPRITE_STEP. A sprite's cell reaches
// SPRITE_MARGIN units past its rectangle on every side, so an outline can be drawn there.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng::gl {

struct Glyph {
    glm::vec2 uvMin{0}, uvMax{0};
    // From the pen position to the quad's top-left, y down, pixels at bake size.
    glm::vec2 offset{0};
    glm::vec2 size{0};  // quad size, pixels at bake size
    float advance = 0;
};

struct SpriteCell {
    // The uvs at the bottom-left and top-right of the sprite's own rectangle (y up).
    glm::vec2 uvMin{0}, uvMax{0};
};

// Everything the atlas holds; what the bake writes and the file carries.
struct AtlasData {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height, rows from the top
    float bakePx = 0;             // font pixel height the glyphs are baked at
    float ascent = 0;             // pixels at bake size
    float lineHeight = 0;         // baseline to baseline
    glm::vec2 white{0};
    std::map<uint32_t, Glyph> glyphs;
    std::map<std::string, SpriteCell> sprites;
};

constexpr float GLYPH_BAKE_PX = 40;
constexpr int GLYPH_PAD = 7;  // atlas pixels of distance around each glyph
constexpr float GLYPH_STEP = 16.0f / 255.0f;
constexpr float GLYPH_EDGE = 128.0f / 255.0f;
constexpr int SPRITE_CELL = 96;
constexpr float SPRITE_MARGIN = 0.3f;
constexpr float SPRITE_STEP = 1.4f;
constexpr float SPRITE_EDGE = 0.5f;

// The code points the bake covers.
std::vector<uint32_t> AtlasCodepoints();
// Bakes the glyphs of a TrueType font and the named sprites; false with `error` when the
// font cannot be read (the sprites and the white block are baked all the same).
bool BakeAtlas(const std::string& fontPath, const std::vector<std::string>& sprites, AtlasData& out,
               std::string& error);

// The file format: "EDUA" and a version, the metrics, the glyph and sprite tables, the
// pixels. Decode checks every count and range against the bytes it was given.
std::string EncodeAtlas(const AtlasData& data);
bool DecodeAtlas(std::string_view bytes, AtlasData& out, std::string& error);
bool LooksLikeAtlasFile(std::string_view bytes);

class UiAtlas {
public:
    // Reads a baked atlas, or bakes one from a TrueType file; without a usable file, text
    // is skipped, the sprites are still drawn, and `Error()` says why.
    void Build(const std::string& path);

    const AtlasData& Data() const { return data_; }
    const std::vector<uint8_t>& Pixels() const { return data_.pixels; }
    int Width() const { return data_.width; }
    int Height() const { return data_.height; }
    glm::vec2 WhiteUv() const { return data_.white; }
    // False when there is no sprite of that name.
    bool SpriteUv(const std::string& name, glm::vec2& uvMin, glm::vec2& uvMax) const;
    // The glyph of a code point (a missing one falls back to '?'); null without a font.
    const Glyph* Find(uint32_t codepoint) const;
    bool HasFont() const { return !data_.glyphs.empty(); }
    float BakePx() const { return data_.bakePx; }
    float Ascent() const { return data_.ascent; }
    float LineGap() const { return data_.lineHeight; }
    const std::string& Error() const { return error_; }
    bool FromBakedFile() const { return baked_; }

private:
    AtlasData data_;
    std::string error_;
    bool baked_ = false;
};

// Decodes UTF-8; malformed bytes read as U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace eng::gl
