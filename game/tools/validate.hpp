// Checks a whole content folder: every scene of its build list, every prefab, data asset
// and animation controller, with the game's own scene checks. Reports every problem.
#pragma once
#include <string>

#include "engine/data/problems.hpp"

namespace Game {

struct ValidationReport {
    eng::Problems problems;
    int scenes = 0;
    int prefabs = 0;
    int assets = 0;
};

// `dir` empty: the built-in content. Otherwise `dir` is searched first and the built-in
// content underneath it (so a level may use the stock prefabs).
ValidationReport ValidateContent(const std::string& dir);

}  // namespace Game
