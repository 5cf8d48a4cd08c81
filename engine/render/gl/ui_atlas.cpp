#include "engine/render/gl/ui_atlas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/ui/ui.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace eng::gl {

namespace {

constexpr int FONT_ROWS = 640;  // the font takes the top rows; sprites the rest
constexpr int CELL = 128;

// --- signed distances (negative inside), in sprite units: the cell spans -1..1 --------
using V = glm::vec2;
float Circle(V p, V c, float r) { return glm::length(p - c) - r; }
float RoundBox(V p, V c, V half, float round) {
    V q = glm::abs(p - c) - half + round;
    return glm::length(glm::max(q, V(0))) + std::min(std::max(q.x, q.y), 0.0f) - round;
}
float Segment(V p, V a, V b, float r) {
    V pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
float Ring(V p, V c, float r, float width) { return std::fabs(glm::length(p - c) - r) - width; }
float Polygon(V p, const std::vector<V>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V e = v[j] - v[i], w = p - v[i];
        V b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}
float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }
float Meet(float a, float b) { return std::max(a, b); }

float Eyes(V p) {
    return Union(Circle(p, {-0.33f, 0.25f}, 0.12f), Circle(p, {0.33f, 0.25f}, 0.12f));
}
float Smile(V p) { return Meet(Ring(p, {0, 0.05f}, 0.5f, 0.08f), p.y + 0.1f); }
float Frown(V p) { return Meet(Ring(p, {0, -0.8f}, 0.45f, 0.08f), -(p.y + 0.45f)); }
float Face(V p, float features) { return Cut(Circle(p, {0, 0}, 0.95f), features); }

std::vector<V> Star() {
    std::vector<V> v;
    for (int i = 0; i < 10; ++i) {
        float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        float r = i % 2 ? 0.4f : 0.95f;
        v.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return v;
}

float SpriteDistance(const std::string& name, V p) {
    if (name == "circle") return Circle(p, {0, 0}, 0.95f);
    if (name == "rounded") return RoundBox(p, {0, 0}, {0.95f, 0.95f}, 0.35f);
    if (name == "bar") return RoundBox(p, {0, 0}, {0.95f, 0.95f}, 0.9f);
    if (name == "heart")
        return Union(Union(Circle(p, {-0.4f, 0.3f}, 0.45f), Circle(p, {0.4f, 0.3f}, 0.45f)),
                     Polygon(p, {{-0.83f, 0.15f}, {0, -0.88f}, {0.83f, 0.15f}, {0, 0.4f}}));
    if (name == "star") return Polygon(p, Star());
    if (name == "finger")
        return Union(Union(RoundBox(p, {-0.05f, 0.3f}, {0.15f, 0.55f}, 0.15f),
                           RoundBox(p, {0.1f, -0.5f}, {0.42f, 0.38f}, 0.2f)),
                     Segment(p, {-0.32f, -0.35f}, {-0.62f, 0.0f}, 0.13f));
    if (name == "smile") return Face(p, Union(Eyes(p), Smile(p)));
    if (name == "sad") return Face(p, Union(Eyes(p), Frown(p)));
    if (name == "angry") {
        float brows = Union(Segment(p, {-0.6f, 0.55f}, {-0.15f, 0.38f}, 0.07f),
                            Segment(p, {0.6f, 0.55f}, {0.15f, 0.38f}, 0.07f));
        return Face(p, Union(Union(Eyes(p + V(0, 0.05f)), brows), Frown(p)));
    }
    if (name == "kiss") return Face(p, Union(Eyes(p), Ring(p, {0.05f, -0.42f}, 0.13f, 0.06f)));
    if (name == "wink")
        return Face(p, Union(Union(Circle(p, {-0.33f, 0.25f}, 0.12f),
                                   Segment(p, {0.2f, 0.25f}, {0.48f, 0.25f}, 0.06f)),
                             Smile(p)));
    if (name == "cry")
        return Face(p, Union(Union(Eyes(p), Frown(p)), Union(Circle(p, {-0.33f, -0.05f}, 0.08f),
                                                             Circle(p, {0.33f, -0.05f}, 0.08f))));
    if (name == "coin")
        return Cut(Circle(p, {0, 0}, 0.95f),
                   Union(Ring(p, {0, 0}, 0.7f, 0.06f), RoundBox(p, {0, 0}, {0.08f, 0.35f}, 0.06f)));
    if (name == "music") {
        float heads = Union(Circle(p, {-0.38f, -0.55f}, 0.22f), Circle(p, {0.45f, -0.4f}, 0.22f));
        float stems = Union(Segment(p, {-0.19f, -0.55f}, {-0.19f, 0.55f}, 0.06f),
                            Segment(p, {0.64f, -0.4f}, {0.64f, 0.7f}, 0.06f));
        return Union(Union(heads, stems),
                     Polygon(p, {{-0.25f, 0.45f}, {0.7f, 0.6f}, {0.7f, 0.85f}, {-0.25f, 0.7f}}));
    }
    if (name == "sound") {
        float speaker =
            Union(RoundBox(p, {-0.55f, 0}, {0.18f, 0.22f}, 0.03f),
                  Polygon(p, {{-0.4f, 0.22f}, {0.02f, 0.62f}, {0.02f, -0.62f}, {-0.4f, -0.22f}}));
        float waves =
            Meet(Union(Ring(p, {0.02f, 0}, 0.38f, 0.06f), Ring(p, {0.02f, 0}, 0.66f, 0.06f)),
                 Meet(0.2f - p.x, std::fabs(p.y) - (p.x - 0.02f) * 0.9f));
        return Union(speaker, waves);
    }
    if (name == "vibration") {
        float phone = Cut(RoundBox(p, {0, 0}, {0.32f, 0.6f}, 0.1f),
                          RoundBox(p, {0, 0}, {0.22f, 0.48f}, 0.04f));
        auto zig = [&](float x, float dir) {
            return Union(Segment(p, {x, 0.35f}, {x + 0.15f * dir, 0.12f}, 0.05f),
                         Union(Segment(p, {x + 0.15f * dir, 0.12f}, {x, -0.12f}, 0.05f),
                               Segment(p, {x, -0.12f}, {x + 0.15f * dir, -0.35f}, 0.05f)));
        };
        return Union(phone, Union(zig(-0.55f, -1), zig(0.55f, 1)));
    }
    if (name == "restart") {
        float a = std::atan2(p.y, p.x);
        float gap = (a > glm::radians(20.0f) && a < glm::radians(80.0f)) ? 1.0f : -1.0f;
        float ring = Meet(Ring(p, {0, 0}, 0.6f, 0.13f), gap * 0.05f);
        return Union(ring, Polygon(p, {{0.33f, 0.72f}, {0.85f, 0.58f}, {0.55f, 0.15f}}));
    }
    if (name == "next") return Polygon(p, {{-0.5f, 0.75f}, {0.75f, 0}, {-0.5f, -0.75f}});
    if (name == "cross")
        return Union(Segment(p, {-0.6f, -0.6f}, {0.6f, 0.6f}, 0.16f),
                     Segment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, 0.16f));
    if (name == "check")
        return Union(Segment(p, {-0.62f, 0.02f}, {-0.15f, -0.5f}, 0.15f),
                     Segment(p, {-0.15f, -0.5f}, {0.7f, 0.6f}, 0.15f));
    return Circle(p, {0, 0}, 0.95f);
}

}  // namespace

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80         ? 0
                       : (c >> 5) == 6  ? 1
                       : (c >> 4) == 14 ? 2
                       : (c >> 3) == 30 ? 3
                                        : 4;
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        bool ok = extra < 4 && i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc >> 6) == 2;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

void UiAtlas::Build(const std::string& fontPath) {
    pixels_.assign(static_cast<size_t>(SIZE) * SIZE, 0);
    glyphs_.clear();
    sprites_.clear();
    error_.clear();
    BakeFont(fontPath);
    DrawSprites();
}

void UiAtlas::BakeFont(const std::string& fontPath) {
    std::ifstream in(fontPath, std::ios::binary);
    if (!in) {
        error_ = "cannot read the UI font " + fontPath;
        return;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    stbtt_fontinfo font;
    if (ttf.empty() ||
        !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error_ = "the UI font " + fontPath + " is not a TrueType font";
        return;
    }
    float scale = stbtt_ScaleForPixelHeight(&font, BAKE_PX);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * scale;
    lineHeight_ = static_cast<float>(ascent - descent + gap) * scale;

    struct Range {
        int first, count;
    };
    const Range ranges[] = {{32, 95},    {160, 96},   {0x2013, 2},
                            {0x2018, 4}, {0x2022, 1}, {0x2026, 1}};
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, pixels_.data(), SIZE, FONT_ROWS, SIZE, 1, nullptr)) {
        error_ = "cannot start packing the UI font";
        return;
    }
    for (const auto& r : ranges) {
        std::vector<stbtt_packedchar> chars(static_cast<size_t>(r.count));
        if (!stbtt_PackFontRange(&pack, ttf.data(), 0, BAKE_PX, r.first, r.count, chars.data()))
            continue;
        for (int i = 0; i < r.count; ++i) {
            const auto& c = chars[static_cast<size_t>(i)];
            if (c.x1 == 0 && c.y1 == 0 && c.xadvance == 0) continue;  // did not fit
            Glyph g;
            g.uvMin = glm::vec2(c.x0, c.y0) / static_cast<float>(SIZE);
            g.uvMax = glm::vec2(c.x1, c.y1) / static_cast<float>(SIZE);
            g.offset = {c.xoff, c.yoff};
            g.size = {c.xoff2 - c.xoff, c.yoff2 - c.yoff};
            g.advance = c.xadvance;
            glyphs_[static_cast<uint32_t>(r.first + i)] = g;
        }
    }
    stbtt_PackEnd(&pack);
    if (glyphs_.empty()) error_ = "the UI font " + fontPath + " gave no glyphs";
}

void UiAtlas::DrawSprites() {
    const int perRow = SIZE / CELL;
    auto cellOrigin = [&](int index) {
        return glm::ivec2((index % perRow) * CELL, FONT_ROWS + (index / perRow) * CELL);
    };
    auto uvOf = [&](glm::ivec2 o, int w, int h) {
        // Half a texel in, so filtering never reads the neighbour.
        glm::vec2 a = (glm::vec2(o) + 0.5f) / static_cast<float>(SIZE);
        glm::vec2 b = (glm::vec2(o) + glm::vec2(w, h) - 0.5f) / static_cast<float>(SIZE);
        return std::make_pair(a, b);
    };
    const auto& names = BuiltinSprites();
    int index = 0;
    for (const auto& name : names) {
        glm::ivec2 o = cellOrigin(index++);
        if (o.y + CELL > SIZE) break;
        for (int y = 0; y < CELL; ++y)
            for (int x = 0; x < CELL; ++x) {
                // Row 0 of a cell is its top edge.
                V p((static_cast<float>(x) + 0.5f) / CELL * 2 - 1,
                    1 - (static_cast<float>(y) + 0.5f) / CELL * 2);
                float d = SpriteDistance(name, p);
                float coverage = std::clamp(0.5f - d * (CELL / 2.0f), 0.0f, 1.0f);
                pixels_[static_cast<size_t>(o.y + y) * SIZE + static_cast<size_t>(o.x + x)] =
                    static_cast<uint8_t>(std::lround(coverage * 255));
            }
        auto uv = uvOf(o, CELL, CELL);
        // Texture rows run top to bottom and the UI's y runs up, so the uv of the
        // rectangle's bottom-left corner is the cell's last row.
        sprites_[name] = {glm::vec2(uv.first.x, uv.second.y), glm::vec2(uv.second.x, uv.first.y)};
    }
    glm::ivec2 o = cellOrigin(index);
    if (o.y + 8 <= SIZE) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pixels_[static_cast<size_t>(o.y + y) * SIZE + static_cast<size_t>(o.x + x)] = 255;
        white_ = (glm::vec2(o) + 4.0f) / static_cast<float>(SIZE);
    }
}

bool UiAtlas::SpriteUv(const std::string& name, glm::vec2& uvMin, glm::vec2& uvMax) const {
    auto it = sprites_.find(name);
    if (it == sprites_.end()) return false;
    uvMin = it->second.first;
    uvMax = it->second.second;
    return true;
}

const Glyph* UiAtlas::Find(uint32_t codepoint) const {
    auto it = glyphs_.find(codepoint);
    if (it != glyphs_.end()) return &it->second;
    it = glyphs_.find('?');
    return it == glyphs_.end() ? nullptr : &it->second;
}

}  // namespace eng::gl
