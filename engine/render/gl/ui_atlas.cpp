// The atlas the renderer uses: read from the baked file, or baked here from a font.
#include "engine/render/gl/ui_atlas.hpp"

#include <fstream>
#include <iterator>

#include "engine/ui/ui.hpp"

namespace eng::gl {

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

namespace {

// In one read: a character at a time, a megabyte takes a phone's browser a tenth of a
// second.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes;
    if (!in) return bytes;
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size <= 0 || !in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return bytes;
    }
    bytes.resize(static_cast<size_t>(size));
    in.read(bytes.data(), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

void UiAtlas::Build(const std::string& path) {
    error_.clear();
    baked_ = false;
    std::string bytes = ReadWhole(path);
    if (LooksLikeAtlasFile(bytes)) {
        if (DecodeAtlas(bytes, data_, error_)) {
            baked_ = true;
            return;
        }
        error_ = path + ": " + error_;
    }
    // Not a baked atlas (or a broken one): bake from the file as a font. A broken atlas
    // leaves the sprites drawn and the text skipped, with the reason kept.
    std::string bakeError;
    BakeAtlas(LooksLikeAtlasFile(bytes) ? "" : path, BuiltinSprites(), data_, bakeError);
    if (error_.empty()) error_ = bakeError;
}

bool UiAtlas::SpriteUv(const std::string& name, glm::vec2& uvMin, glm::vec2& uvMax) const {
    auto it = data_.sprites.find(name);
    if (it == data_.sprites.end()) return false;
    uvMin = it->second.uvMin;
    uvMax = it->second.uvMax;
    return true;
}

const Glyph* UiAtlas::Find(uint32_t codepoint) const {
    auto it = data_.glyphs.find(codepoint);
    if (it != data_.glyphs.end()) return &it->second;
    it = data_.glyphs.find('?');
    return it == data_.glyphs.end() ? nullptr : &it->second;
}

}  // namespace eng::gl
