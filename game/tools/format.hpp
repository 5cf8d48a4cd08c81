// The house layout of content JSON, so level files stay short enough to read and edit by
// hand: whatever fits in a line stays on one line, vectors always do, and every object of
// a scene's "objects" list takes exactly one line however long it is. Key order and
// numbers are kept as written; formatting a formatted file changes nothing.
#pragma once
#include <string>

#include "engine/data/registry.hpp"

namespace Game {

constexpr int FORMAT_WIDTH = 100;

std::string FormatJson(const eng::Json& doc);

struct FormatFileResult {
    bool ok = false;       // read, parsed and (unless only checking) written
    bool changed = false;  // the file's text was not already formatted
    std::string error;
};

// Rewrites the file in place through a temporary file, so an interrupted run never
// leaves half a level behind. With `checkOnly` the file is left alone.
FormatFileResult FormatFile(const std::string& path, bool checkOnly);

}  // namespace Game
