// The UI's one texture: a solid white block (plain rectangles), the font's glyphs baked
// at start-up from a TrueType file, and the built-in sprites drawn as coverage. One
// texture means the whole UI draws in one call.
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
    glm::vec2 offset{
        0};             // from the pen position to the quad's top-left, y down, pixels at bake size
    glm::vec2 size{0};  // quad size, pixels at bake size
    float advance = 0;
};

class UiAtlas {
public:
    static constexpr int SIZE = 1024;
    static constexpr float BAKE_PX = 64;  // font pixel height the glyphs are baked at

    // Builds the atlas; without a readable font, text is skipped and `error` says why.
    void Build(const std::string& fontPath);

    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    glm::vec2 WhiteUv() const { return white_; }
    // The uvs at the bottom-left and top-right of a built-in sprite as the UI sees it
    // (y up); false when there is none of that name.
    bool SpriteUv(const std::string& name, glm::vec2& uvMin, glm::vec2& uvMax) const;
    // The glyph of a code point (a missing one falls back to '?'); null without a font.
    const Glyph* Find(uint32_t codepoint) const;
    bool HasFont() const { return !glyphs_.empty(); }
    float Ascent() const { return ascent_; }       // pixels at bake size
    float LineGap() const { return lineHeight_; }  // baseline to baseline
    const std::string& Error() const { return error_; }

private:
    void BakeFont(const std::string& fontPath);
    void DrawSprites();

    std::vector<uint8_t> pixels_;
    glm::vec2 white_{0};
    std::map<uint32_t, Glyph> glyphs_;
    std::map<std::string, std::pair<glm::vec2, glm::vec2>> sprites_;
    float ascent_ = 0, lineHeight_ = 0;
    std::string error_;
};

// Decodes UTF-8; malformed bytes read as U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace eng::gl
