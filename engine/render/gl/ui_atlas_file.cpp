// The baked atlas file: little-endian, fixed-size fields, so the desktop and the web
// read the same bytes. A file from outside is checked field by field before use: counts
// against the bytes left, sizes against fixed limits, uvs inside the texture.
#include <cmath>
#include <cstring>

#include "engine/render/gl/ui_atlas.hpp"

namespace eng::gl {

namespace {

// Four characters with no terminating zero, so it must be used with an explicit length.
constexpr char MAGIC[4] = {'E', 'D', 'U', 'A'};
// DecodeAtlas accepts exactly this number, so a change to the layout needs a new one here and a
// fresh bake.
constexpr uint32_t VERSION = 1;
constexpr int MAX_SIDE = 4096;
constexpr uint32_t MAX_ENTRIES = 65536;
// In bytes. The reader also refuses an empty name, so sprite names must be 1 to 64 bytes long to
// survive a round trip.
constexpr uint32_t MAX_NAME = 64;

class Writer {
public:
    void U32(uint32_t v) {
        // Shifting puts the low byte first whatever the machine's own order: 1024 is written as 00
        // 04 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Vec(glm::vec2 v) {
        F32(v.x);
        F32(v.y);
    }
    std::string out;
};

// A cursor over bytes it does not own. `pos` moves after a length check and so never passes the
// end, which keeps `bytes.size() - pos` from wrapping round.
class Reader {
public:
    explicit Reader(std::string_view b) : bytes(b) {}
    bool U32(uint32_t& v) {
        if (bytes.size() - pos < 4) return false;
        v = 0;
        // Each byte goes through unsigned char first; a signed char of 0xFF would otherwise widen
        // to 0xFFFFFFFF and spoil the higher bytes.
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
        pos += 4;
        return true;
    }
    bool F32(float& f) {
        uint32_t v;
        if (!U32(v)) return false;
        std::memcpy(&f, &v, 4);
        // NaN and infinity are refused here, so the range checks further on compare ordinary
        // numbers.
        return std::isfinite(f);
    }
    bool Vec(glm::vec2& v) { return F32(v.x) && F32(v.y); }
    bool Uv(glm::vec2& v) { return Vec(v) && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1; }
    bool Bytes(size_t n, std::string_view& out) {
        if (bytes.size() - pos < n) return false;
        out = bytes.substr(pos, n);
        pos += n;
        return true;
    }
    std::string_view bytes;
    size_t pos = 0;
};

}  // namespace

bool LooksLikeAtlasFile(std::string_view bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), MAGIC, 4) == 0;
}

// The order of the fields must match DecodeAtlas step by step, as nothing in the file labels them.
// The maps iterate in key order, so equal data gives equal bytes.
std::string EncodeAtlas(const AtlasData& d) {
    Writer w;
    w.out.append(MAGIC, 4);
    w.U32(VERSION);
    w.U32(static_cast<uint32_t>(d.width));
    w.U32(static_cast<uint32_t>(d.height));
    w.F32(d.bakePx);
    w.F32(d.ascent);
    w.F32(d.lineHeight);
    w.Vec(d.white);
    w.U32(static_cast<uint32_t>(d.glyphs.size()));
    for (const auto& [cp, g] : d.glyphs) {
        w.U32(cp);
        w.Vec(g.uvMin);
        w.Vec(g.uvMax);
        w.Vec(g.offset);
        w.Vec(g.size);
        w.F32(g.advance);
    }
    w.U32(static_cast<uint32_t>(d.sprites.size()));
    for (const auto& [name, s] : d.sprites) {
        w.U32(static_cast<uint32_t>(name.size()));
        w.out.append(name);
        w.Vec(s.uvMin);
        w.Vec(s.uvMax);
    }
    // No length is written: the reader works it out as width * height, so `pixels` must have
    // exactly that size.
    w.out.append(reinterpret_cast<const char*>(d.pixels.data()), d.pixels.size());
    return w.out;
}

// Fills a local atlas and moves it to `out` at the very end, so a failure at any step leaves the
// caller's atlas as it was.
bool DecodeAtlas(std::string_view bytes, AtlasData& out, std::string& error) {
    Reader r(bytes);
    AtlasData d;
    uint32_t version = 0, width = 0, height = 0, count = 0;
    auto fail = [&](const char* what) {
        error = std::string("UI atlas: ") + what;
        return false;
    };
    std::string_view magic;
    if (!r.Bytes(4, magic) || !LooksLikeAtlasFile(magic)) return fail("not an atlas file");
    if (!r.U32(version) || version != VERSION) return fail("unknown version");
    if (!r.U32(width) || !r.U32(height) || width == 0 || height == 0 || width > MAX_SIDE ||
        height > MAX_SIDE)
        return fail("bad texture size");
    d.width = static_cast<int>(width);
    d.height = static_cast<int>(height);
    if (!r.F32(d.bakePx) || !r.F32(d.ascent) || !r.F32(d.lineHeight) || !r.Uv(d.white))
        return fail("bad metrics");
    if (d.bakePx <= 0) return fail("bad metrics");
    if (!r.U32(count) || count > MAX_ENTRIES) return fail("bad glyph count");
    // Nothing is reserved from `count`, so a count larger than the data fails at the first entry
    // that runs past the end.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cp = 0;
        Glyph g;
        if (!r.U32(cp) || !r.Uv(g.uvMin) || !r.Uv(g.uvMax) || !r.Vec(g.offset) || !r.Vec(g.size) ||
            !r.F32(g.advance) || g.size.x < 0 || g.size.y < 0)
            return fail("truncated or bad glyph table");
        // A repeated code point replaces the earlier entry.
        d.glyphs[cp] = g;
    }
    if (!r.U32(count) || count > MAX_ENTRIES) return fail("bad sprite count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        std::string_view name;
        SpriteCell s;
        if (!r.U32(len) || len == 0 || len > MAX_NAME || !r.Bytes(len, name) || !r.Uv(s.uvMin) ||
            !r.Uv(s.uvMax))
            return fail("truncated or bad sprite table");
        // The name is copied into a string because the view points into the caller's bytes.
        d.sprites[std::string(name)] = s;
    }
    std::string_view px;
    // Widened to size_t before multiplying; the side limit keeps the product to 16 MiB at most.
    if (!r.Bytes(static_cast<size_t>(width) * height, px)) return fail("truncated pixels");
    if (r.pos != bytes.size()) return fail("bytes after the pixels");
    // One copy of the block: an element-wise copy (char to uint8_t) of half a megabyte is
    // a long wait at start-up in a browser.
    d.pixels.resize(px.size());
    std::memcpy(d.pixels.data(), px.data(), px.size());
    out = std::move(d);
    return true;
}

}  // namespace eng::gl
