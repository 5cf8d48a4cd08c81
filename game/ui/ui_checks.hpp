// Checks of UI data beyond the file format: sprite names the renderer can draw, and
// buttons whose target offers the method they name.
#pragma once

namespace eng {
struct BuildResult;
class Problems;
}  // namespace eng

namespace UI {

void CheckUiData(const eng::BuildResult& built, eng::Problems& problems);

}  // namespace UI
