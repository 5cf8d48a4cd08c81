// The names of the built-in UI sprites, in atlas order. A header of its own so that the
// build-time atlas bake, which links nothing of the engine, bakes the same set.
#pragma once

namespace eng {

inline constexpr const char* BUILTIN_SPRITE_NAMES[] = {
    "circle", "rounded", "bar",  "heart", "star",  "finger", "smile",     "sad",     "angry",
    "coin",   "kiss",    "wink", "cry",   "music", "sound",  "vibration", "restart", "next",
    "cross",  "check",   "plus", "minus", "up",    "down",   "ring",      "burst",
};

}  // namespace eng
