// Build step: bakes the UI atlas (font glyphs and built-in sprites as signed distances)
// into one file, so the game reads it at start-up instead of rasterising the font.
// Usage: bake_ui_atlas FONT.ttf OUT.atlas
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/gl/ui_atlas.hpp"
#include "engine/ui/sprite_names.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FONT.ttf OUT.atlas\n", argv[0]);
        return 2;
    }
    std::vector<std::string> sprites(std::begin(eng::BUILTIN_SPRITE_NAMES),
                                     std::end(eng::BUILTIN_SPRITE_NAMES));
    eng::gl::AtlasData data;
    std::string error;
    if (!eng::gl::BakeAtlas(argv[1], sprites, data, error)) {
        std::fprintf(stderr, "bake_ui_atlas: %s\n", error.c_str());
        return 1;
    }
    std::string bytes = eng::gl::EncodeAtlas(data);
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "bake_ui_atlas: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "bake_ui_atlas: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("bake_ui_atlas: %s: %dx%d, %zu glyphs, %zu sprites\n", argv[2], data.width,
                data.height, data.glyphs.size(), data.sprites.size());
    return 0;
}
