// Scene checks for the track objects: level data that would break a gate pair, a pickup,
// a wall, the finish line or the fireworks is reported when the level is loaded, as
// `file: path: message`, instead of failing while the level is played.
#pragma once

namespace eng {
struct BuildResult;
class Problems;
}  // namespace eng

namespace Core::Triggerables {

void ValidateTrack(const eng::BuildResult& built, eng::Problems& problems);

}  // namespace Core::Triggerables
