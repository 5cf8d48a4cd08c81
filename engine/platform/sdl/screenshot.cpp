/*
 * Checks that the pixel buffer fits the picture's size, then has stb write it as tightly packed
 * RGBA rows.
 */
#include "engine/platform/sdl/screenshot.hpp"

#include <stb/stb_image_write.h>

namespace eng {

bool WritePng(const std::string& path, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error) {
    // stb gets no buffer length, so a 2x2 picture must bring exactly 16 bytes.
    if (size.x <= 0 || size.y <= 0 ||
        rgba.size() != static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4) {
        error = "no picture to write to " + path;
        return false;
    }
    if (!stbi_write_png(path.c_str(), size.x, size.y, 4, rgba.data(), size.x * 4)) {
        error = "cannot write the screenshot " + path;
        return false;
    }
    return true;
}

}  // namespace eng
