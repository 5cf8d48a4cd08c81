// Scene checks of the run: what a level must hold for the character, its partner, the
// track geometry and the camera to work, reported when the level is loaded.
#pragma once

namespace eng {
struct BuildResult;
class Problems;
}  // namespace eng

namespace Core {

void ValidateRun(const eng::BuildResult& built, eng::Problems& problems);

}  // namespace Core
