// Writing a frame to a PNG file.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng {

// `rgba` holds size.x * size.y pixels, top row first. False (with `error`) when the file
// cannot be written.
bool WritePng(const std::string& path, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace eng
