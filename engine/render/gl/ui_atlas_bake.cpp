// Baking the UI atlas: glyph distances from stb_truetype, sprite distances from the
// shapes below, packed into one single-channel texture. Linked by the game and by the
// build-time bake (app/bake_ui_atlas.cpp), so it uses nothing of the engine but glm.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/render/gl/ui_atlas.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace eng::gl {

namespace {

// --- signed distances (negative inside), in sprite units: the cell spans -1..1 --------
using V = glm::vec2;
// Every shape helper here follows one rule: the result is negative inside, zero on the edge and
// positive outside. DrawSprite relies on that sign when it turns a distance into a texel.
float Circle(V p, V c, float r) { return glm::length(p - c) - r; }
// `half` is the full half-size with the rounding included, because the box is shrunk by `round`
// and then grown back. With half 0.95 and round 0.9, the point (0.95, 0) gives q = (0.9, -0.05), a
// length of 0.9 and a result of 0, so it lies on the edge.
float RoundBox(V p, V c, V half, float round) {
    V q = glm::abs(p - c) - half + round;
    return glm::length(glm::max(q, V(0))) + std::min(std::max(q.x, q.y), 0.0f) - round;
}
// A capsule: `h` is how far along a..b the nearest point lies, clamped so that the ends come out
// round. The two ends must differ, since the division is by the squared length.
float Segment(V p, V a, V b, float r) {
    V pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// `width` is half the thickness of the band: r 0.8 with width 0.15 fills radii 0.65 to 0.95.
float Ring(V p, V c, float r, float width) { return std::fabs(glm::length(p - c) - r) - width; }
// The size of the result is the distance to the nearest edge, and its sign comes from counting
// edge crossings. Either winding and concave outlines therefore work, but the list must not be
// empty and neighbouring points must differ.
float Polygon(V p, const std::vector<V>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V e = v[j] - v[i], w = p - v[i];
        V b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Together these ask whether the edge passes the height of p, and on which side. One end
        // of an edge counts and the other does not, so a ray through a shared corner does not
        // count the same crossing twice.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    // Squared distances are compared in the loop, so one root at the end is enough.
    return s * std::sqrt(d);
}
// Min and max keep the sign and the edge right, but away from the edge the value can be smaller in
// size than the true distance, for example deep inside two overlapping shapes.
float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }
float Meet(float a, float b) { return std::max(a, b); }

float Eyes(V p) {
    return Union(Circle(p, {-0.33f, 0.25f}, 0.12f), Circle(p, {0.33f, 0.25f}, 0.12f));
}
// The half-plane keeps the part of the ring below y = -0.1, which leaves the lower arc.
float Smile(V p) { return Meet(Ring(p, {0, 0.05f}, 0.5f, 0.08f), p.y + 0.1f); }
// The ring is centred low, at y = -0.8, and what lies above y = -0.45 is kept: the top of the
// circle, bending down at both ends.
float Frown(V p) { return Meet(Ring(p, {0, -0.8f}, 0.45f, 0.08f), -(p.y + 0.45f)); }
// Features are holes in the disc, not a second colour, since the texture has a single channel;
// whatever is behind the sprite shows through them.
float Face(V p, float features) { return Cut(Circle(p, {0, 0}, 0.95f), features); }

std::vector<V> Star() {
    std::vector<V> v;
    for (int i = 0; i < 10; ++i) {
        float a = glm::radians(90.0f + 36.0f * static_cast<float>(i));
        // Even points are tips and odd ones are notches. Point 0 is at 90 degrees, so one tip
        // points straight up.
        float r = i % 2 ? 0.4f : 0.95f;
        v.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return v;
}

// Runs once for each texel of a cell, with y up. Shapes stop at about 0.95 so that the edge stays
// within the -1..1 rectangle. A name that matches nothing gets the plain disc at the end, so a
// misspelt sprite shows as a circle and raises no error.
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
        // Adding 0.05 to p.y moves the eyes down by 0.05, to y = 0.2, because shifting the sample
        // point one way shifts the shape the other way. This leaves room for the brows.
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
        // Two arcs around the speaker's mouth, kept where x is above 0.2 and inside a wedge of
        // about 42 degrees to either side. The wedge term is not scaled to a true distance, but
        // its zero line is where the arcs should end.
        float waves =
            Meet(Union(Ring(p, {0.02f, 0}, 0.38f, 0.06f), Ring(p, {0.02f, 0}, 0.66f, 0.06f)),
                 Meet(0.2f - p.x, std::fabs(p.y) - (p.x - 0.02f) * 0.9f));
        return Union(speaker, waves);
    }
    if (name == "vibration") {
        // A frame: the smaller box is cut from the larger, leaving sides 0.1 thick.
        float phone = Cut(RoundBox(p, {0, 0}, {0.32f, 0.6f}, 0.1f),
                          RoundBox(p, {0, 0}, {0.22f, 0.48f}, 0.04f));
        // `dir` mirrors the zigzag, so that on both sides it bends away from the phone.
        auto zig = [&](float x, float dir) {
            return Union(Segment(p, {x, 0.35f}, {x + 0.15f * dir, 0.12f}, 0.05f),
                         Union(Segment(p, {x + 0.15f * dir, 0.12f}, {x, -0.12f}, 0.05f),
                               Segment(p, {x, -0.12f}, {x + 0.15f * dir, -0.35f}, 0.05f)));
        };
        return Union(phone, Union(zig(-0.55f, -1), zig(0.55f, 1)));
    }
    if (name == "restart") {
        float a = std::atan2(p.y, p.x);
        // A switch, not a distance: 20 to 80 degrees counts as outside and the rest as inside.
        // Through the Meet below, the ring is at most 0.05 deep, so its texels reach about 0.5 +
        // 0.05 * 1.4 = 0.57 and no higher.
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
    if (name == "plus")
        return Union(RoundBox(p, {0, 0}, {0.8f, 0.22f}, 0.08f),
                     RoundBox(p, {0, 0}, {0.22f, 0.8f}, 0.08f));
    if (name == "minus") return RoundBox(p, {0, 0}, {0.8f, 0.22f}, 0.08f);
    if (name == "up")
        return Union(Polygon(p, {{-0.85f, 0.05f}, {0, 0.9f}, {0.85f, 0.05f}}),
                     RoundBox(p, {0, -0.4f}, {0.3f, 0.5f}, 0.04f));
    if (name == "down")
        return Union(Polygon(p, {{0.85f, -0.05f}, {0, -0.9f}, {-0.85f, -0.05f}}),
                     RoundBox(p, {0, 0.4f}, {0.3f, 0.5f}, 0.04f));
    if (name == "ring") return Ring(p, {0, 0}, 0.8f, 0.15f);
    if (name == "burst") {
        std::vector<V> v;
        // 24 points alternate between two radii, which makes 12 spikes.
        for (int i = 0; i < 24; ++i) {
            float a = glm::radians(15.0f * static_cast<float>(i));
            float r = i % 2 ? 0.6f : 0.95f;
            v.push_back({r * std::cos(a), r * std::sin(a)});
        }
        return Polygon(p, v);
    }
    return Circle(p, {0, 0}, 0.95f);
}

// One glyph's distances before packing.
struct GlyphBitmap {
    uint32_t codepoint = 0;
    int w = 0, h = 0;
    // Rows from the top with no padding between them, w * h bytes in all.
    std::vector<uint8_t> px;
    Glyph glyph;
};

// Fills the metrics in `data` and one bitmap for each code point the font has. Each failing path
// leaves `out` empty, and BakeAtlas then gives the glyphs no rows. The uvs stay unset here, as
// they depend on the packing.
bool BakeGlyphs(const std::string& fontPath, std::vector<GlyphBitmap>& out, AtlasData& data,
                std::string& error) {
    std::ifstream in(fontPath, std::ios::binary);
    if (!in) {
        error = "cannot read the UI font " + fontPath;
        return false;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // stb_truetype keeps a pointer into `ttf` and does not copy it, so the buffer must outlive
    // each call that uses `font`.
    stbtt_fontinfo font;
    // An empty file has no data to look at, so it goes straight to the failure value.
    int offset = ttf.empty() ? -1 : stbtt_GetFontOffsetForIndex(ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font, ttf.data(), offset)) {
        error = "the UI font " + fontPath + " is not a TrueType font";
        return false;
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, GLYPH_BAKE_PX);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    data.bakePx = GLYPH_BAKE_PX;
    data.ascent = static_cast<float>(ascent) * scale;
    // Descent is negative in font units, so subtracting it adds. With ascent 800, descent -200 and
    // gap 100, the scale is 40 / 1000 = 0.04, the ascent 32 pixels and the line height 44.
    data.lineHeight = static_cast<float>(ascent - descent + gap) * scale;
    // Rounded, because a plain cast would make 127 of a product that lands just under 128.
    const auto onEdge = static_cast<unsigned char>(std::lround(GLYPH_EDGE * 255));
    for (uint32_t cp : AtlasCodepoints()) {
        int index = stbtt_FindGlyphIndex(&font, static_cast<int>(cp));
        if (index == 0 && cp != ' ') continue;  // not in this font: '?' stands in
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&font, index, &advance, &bearing);
        GlyphBitmap g;
        g.codepoint = cp;
        g.glyph.advance = static_cast<float>(advance) * scale;
        int xoff = 0, yoff = 0;
        // With 128 on the edge and 16 for each pixel, the padding of 7 pixels falls to 128 - 112 =
        // 16, so the distance has not run out at the quad's border.
        unsigned char* sdf = stbtt_GetGlyphSDF(&font, scale, index, GLYPH_PAD, onEdge,
                                               GLYPH_STEP * 255, &g.w, &g.h, &xoff, &yoff);
        if (sdf) {
            g.px.assign(sdf, sdf + static_cast<size_t>(g.w) * static_cast<size_t>(g.h));
            stbtt_FreeSDF(sdf, nullptr);
            g.glyph.offset = {static_cast<float>(xoff), static_cast<float>(yoff)};
            g.glyph.size = {static_cast<float>(g.w), static_cast<float>(g.h)};
        } else {
            // Both must be zero: the packing skips a glyph by its width, and the copy loop runs
            // over its height.
            g.w = g.h = 0;  // a blank (the space): an advance and nothing to draw
        }
        out.push_back(std::move(g));
    }
    if (out.empty()) {
        error = "the UI font " + fontPath + " gave no glyphs";
        return false;
    }
    return true;
}

// `dst` is the top-left texel of the cell and `stride` the width of the whole texture, so the rows
// land in place.
void DrawSprite(const std::string& name, uint8_t* dst, int stride) {
    const float span = 1 + SPRITE_MARGIN;  // the cell covers -span..span
    for (int y = 0; y < SPRITE_CELL; ++y)
        for (int x = 0; x < SPRITE_CELL; ++x) {
            // Row 0 of a cell is its top edge.
            V p(((static_cast<float>(x) + 0.5f) / SPRITE_CELL * 2 - 1) * span,
                (1 - (static_cast<float>(y) + 0.5f) / SPRITE_CELL * 2) * span);
            // Inside is negative, so subtracting makes it brighter. A point 0.3 units outside
            // gives 0.5 - 0.42 = 0.08, stored as 20; beyond about 0.36 units the value is clamped
            // to 0.
            float v = SPRITE_EDGE - SpriteDistance(name, p) * SPRITE_STEP;
            dst[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        }
}

}  // namespace

std::vector<uint32_t> AtlasCodepoints() {
    std::vector<uint32_t> cps;
    // Both ends are included. The ranges must not overlap, or a glyph would be baked and packed
    // twice.
    auto range = [&](uint32_t first, uint32_t last) {
        for (uint32_t c = first; c <= last; ++c) cps.push_back(c);
    };
    range(32, 126);
    range(160, 255);
    range(0x2013, 0x2014);  // dashes
    range(0x2018, 0x201B);  // quotes
    range(0x2022, 0x2022);  // bullet
    range(0x2026, 0x2026);  // ellipsis
    range(0x2191, 0x2191);  // arrows
    range(0x2193, 0x2193);
    range(0x2212, 0x2212);  // minus sign
    range(0x2665, 0x2665);  // heart
    // DecodeUtf8 turns malformed bytes into this code point, so it gets its own glyph where the
    // font has one.
    range(0xFFFD, 0xFFFD);
    return cps;
}

bool BakeAtlas(const std::string& fontPath, const std::vector<std::string>& sprites,
               AtlasData& data, std::string& error) {
    data = AtlasData{};
    // Set before the font is read, since BakeGlyphs can fail before it gets there and DecodeAtlas
    // refuses a size of zero. An atlas of sprites alone can still be saved and loaded.
    data.bakePx = GLYPH_BAKE_PX;
    std::vector<GlyphBitmap> glyphs;
    bool fontOk = BakeGlyphs(fontPath, glyphs, data, error);
    const int W = 1024;
    // Shelf packing, tallest first, one pixel apart.
    std::vector<size_t> order(glyphs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted, not glyphs, so `at` stays parallel to `glyphs`. The stable sort keeps
    // equal heights in code point order, which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return glyphs[a].h > glyphs[b].h; });
    std::vector<glm::ivec2> at(glyphs.size());
    int x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const auto& g = glyphs[i];
        if (g.w == 0) continue;
        // At x = 1000 a glyph 30 wide would end at 1030, so it starts a new shelf. `y` must move
        // by the old shelf height before that is cleared.
        if (x + g.w > W) x = 0, y += shelf + 1, shelf = 0;
        at[i] = {x, y};
        x += g.w + 1;
        shelf = std::max(shelf, g.h);
    }
    const int fontRows = glyphs.empty() ? 0 : y + shelf + 1;
    const int perRow = W / SPRITE_CELL;
    // One extra cell is for the white block, rounded up to whole rows. At 10 cells to a row, 19
    // sprites need 2 rows and 20 need 3.
    const int spriteRows = static_cast<int>((sprites.size() + 1 + perRow - 1) / perRow);
    data.width = W;
    // Rounds up to a multiple of 4: 493 rows become 496.
    data.height = (fontRows + spriteRows * SPRITE_CELL + 3) / 4 * 4;
    // Zero reads as far outside a shape, so unused texels draw nothing. The size is final here,
    // which keeps the pointers from `row` valid.
    data.pixels.assign(static_cast<size_t>(data.width) * static_cast<size_t>(data.height), 0);
    auto row = [&](int yy) { return data.pixels.data() + static_cast<size_t>(yy) * W; };
    const float fw = static_cast<float>(W), fh = static_cast<float>(data.height);

    for (size_t i = 0; i < glyphs.size(); ++i) {
        auto& g = glyphs[i];
        for (int r = 0; r < g.h; ++r)
            std::copy_n(g.px.data() + static_cast<size_t>(r) * static_cast<size_t>(g.w), g.w,
                        row(at[i].y + r) + at[i].x);
        // The uvs lie on the outer borders of the texels, not on their centres, so the quad maps
        // one to one at bake size.
        g.glyph.uvMin = glm::vec2(at[i]) / glm::vec2(fw, fh);
        g.glyph.uvMax = glm::vec2(at[i] + glm::ivec2(g.w, g.h)) / glm::vec2(fw, fh);
        data.glyphs[g.codepoint] = g.glyph;
    }
    auto cellOrigin = [&](int index) {
        return glm::ivec2((index % perRow) * SPRITE_CELL,
                          fontRows + (index / perRow) * SPRITE_CELL);
    };
    int index = 0;
    // The sprite's own rectangle is the middle of its cell, inside the margin.
    const float inset = SPRITE_MARGIN / (1 + SPRITE_MARGIN) * 0.5f * SPRITE_CELL;
    for (const auto& name : sprites) {
        glm::ivec2 o = cellOrigin(index++);
        DrawSprite(name, row(o.y) + o.x, W);
        // The inset is 0.3 / 1.3 * 0.5 * 96, about 11.1 texels a side, which leaves about 73.8 for
        // the rectangle itself.
        glm::vec2 a = (glm::vec2(o) + inset) / glm::vec2(fw, fh);
        glm::vec2 b = (glm::vec2(o) + float(SPRITE_CELL) - inset) / glm::vec2(fw, fh);
        // Texture rows run top to bottom and the UI's y runs up, so the uv of the
        // rectangle's bottom-left corner is the cell's lower row.
        data.sprites[name] = {glm::vec2(a.x, b.y), glm::vec2(b.x, a.y)};
    }
    // `index` has now passed the last sprite, so this is the extra cell counted in `spriteRows`.
    glm::ivec2 o = cellOrigin(index);
    for (int yy = 0; yy < 8; ++yy) std::fill_n(row(o.y + yy) + o.x, 8, uint8_t{255});
    // The middle of the 8 by 8 block, so a filtered sample has white texels all around it.
    data.white = (glm::vec2(o) + 4.0f) / glm::vec2(fw, fh);
    return fontOk;
}

}  // namespace eng::gl
