// Keyframed clips: a clip is a length, a loop flag and tracks. A track names a child of
// the animated object by path ("Knight/Hips/Torso/ArmL"; "" is the object itself), one
// property of its local transform (position, rotation as Euler degrees, scale) and keys
// [time, [x, y, z]] in rising time order, read with one interpolation:
//   step    the value of the last key at or before the time;
//   linear  straight between keys (rotations: slerp, the short way round);
//   smooth  cubic Hermite with automatic tangents (the slope through the neighbouring
//           keys; flat at the ends, except across the seam of a looping clip whose track
//           runs from 0 to the clip's length). Rotations are quaternions throughout,
//           never blended per Euler component.
// Before the first key a track holds the first value, after the last key the last.
//
//   {"name": "Wave", "length": 1.2, "loop": true, "tracks": [
//     {"path": "Cloth", "property": "rotation", "interpolation": "smooth",
//      "keys": [[0, [0, 0, 0]], [0.6, [0, 25, 0]], [1.2, [0, 0, 0]]]}]}
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/codec.hpp"

namespace eng {

enum class TrackProperty { Position, Rotation, Scale };
enum class Interpolation { Step, Linear, Smooth };

const char* TrackPropertyName(TrackProperty p);

struct AnimTrack {
    std::string path;
    TrackProperty property = TrackProperty::Rotation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;
    // Position and scale: xyz. Rotation: a unit quaternion as (x, y, z, w), each key on
    // the same side of the sphere as the key before it, so neighbours blend the short way.
    std::vector<glm::vec4> values;
    std::vector<glm::vec4> slopes;  // per second, for smooth tracks

    // The value at `t` seconds (already wrapped or held within the clip by the caller).
    glm::vec4 Sample(float t) const;
};

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = true;
    std::vector<AnimTrack> tracks;

    // Clip time for a state that has run `t` seconds: wrapped for a loop, held at the
    // length otherwise.
    float ClipTime(float t) const;
};

// Quaternions as vec4 (x, y, z, w), the layout the tracks keep.
inline glm::vec4 QuatToVec(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat VecToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
// Spherical blend the short way round; `a` and `b` need not be on the same side.
glm::vec4 SlerpShort(const glm::vec4& a, const glm::vec4& b, float t);

// Reads the "tracks" list of clip `clip` (already named and timed) at json path `path`,
// adding a problem for each fault: unknown keys, unknown properties or interpolations,
// keys that are not [time, value], times out of order or past the clip's length, values
// of the wrong size or not finite, and two tracks on one channel.
void ParseClipTracks(const Json& clipJson, const std::string& file, const std::string& path,
                     AnimClip& clip, Problems& problems);

// One clip of a controller's "clips" read straight from its text, when the text is plain
// (see PlainJsonReader) and free of faults: true, and `clip` is what the controller's
// reader and ParseClipTracks build from it, to the bit. False otherwise, with `clip` left
// half-read: the caller then reads the text the full way, which reports any fault.
bool ReadPlainClip(std::string_view text, AnimClip& clip);

}  // namespace eng
