// The third-party and standard headers nearly every file of the game includes, compiled
// once per target (CMake's precompiled headers) instead of once per file. A file still
// includes what it uses itself: this list only saves parsing.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
