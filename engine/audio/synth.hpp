// The sound synthesiser: turns the parameters of content/audio/<name>.json into PCM.
// A clip mixes one-off tones and a small tracker pattern; the same file always gives
// the same samples (noise comes from a seeded generator, not from the clock).
//
//   {"sampleRate": 22050,            22050 (default) or 44100
//    "sampleFormat": "pcm16",        "pcm16" (default) or "float"
//    "volume": 1.0,                  gain over the whole mix (0 to 4)
//    "length": 0.5,                  seconds; default: until the last sound has faded
//    "tones": [
//      {"wave": "square",            sine, square, triangle, saw, noise
//       "start": 0, "duration": 0.08, seconds; the envelope's release follows the duration
//       "frequency": 988,            Hz (noise: how often a new random value is drawn)
//       "sweep": 5,                  pitch change over the duration, in semitones
//       "volume": 0.5, "duty": 0.5,  duty: the high part of a square wave
//       "envelope": {"attack": 0.005, "decay": 0.05, "sustain": 0.8, "release": 0.05},
//       "detune": 12,                cents: two oscillators a little apart (a fuller sound)
//       "filter": {"type": "lowpass", lowpass, highpass or bandpass, per note
//                  "cutoff": 800,    Hz
//                  "resonance": 2,   Q, 0.5 to 20 (0.707: no peak at the cutoff)
//                  "envelope": 2},   octaves the cutoff rises with the note's envelope
//       "vibrato": {"rate": 5, "depth": 0.3, "delay": 0.2},   Hz, semitones, seconds
//       "echo": {"delay": 0.3, "feedback": 0.4, "mix": 0.3},  repeats of the whole voice
//       "seed": 1}],                 noise only
//    "tracker": {
//      "tempo": 120, "rowsPerBeat": 4,
//      "loop": true,                 the clip is exactly the pattern; tails wrap to its start
//      "tail": 4,                    seconds past the pattern that repeat its start (a song
//                                    restarted that long before its end joins seamlessly)
//      "voices": [
//        {"wave": "triangle", "volume": 0.4, "gate": 0.8, "envelope": {...},
//         "repeat": true,            the notes start over until the longest voice ends
//         "notes": "C4 - E4 . G4 x"}]}}   one token per row: a note (C4, F#3, Bb5), "x" (a
//                                         hit at the voice's "frequency"), "." (rest) or
//                                         "-" (hold the note before); a list of strings
//                                         is read as one pattern
//
// A tracker voice takes every setting of a tone but "start" and "duration".
//
// Every fault is reported as a problem at its JSON path; a clip with problems is not made.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/data/registry.hpp"

namespace eng {

inline constexpr float MAX_CLIP_SECONDS = 180.0f;

// A clip's parameters, checked, and the synthesis still to run: `start` begins a render
// that makes the `samples` samples SynthesizeClip would have made (it may run on another
// thread, and be called again after a render that failed).
struct ClipPlan {
    int sampleRate = AudioClip::RATE_LOW;
    SampleFormat format = SampleFormat::Pcm16;
    size_t samples = 0;
    std::function<std::unique_ptr<ClipRender>()> start;
};

// Every problem of the file is found here; nothing is synthesised.
std::optional<ClipPlan> PlanClip(const Json& doc, const std::string& file, Problems& problems);

// Checks and synthesises at once.
std::shared_ptr<AudioClip> SynthesizeClip(const Json& doc, const std::string& name,
                                          const std::string& file, Problems& problems);

}  // namespace eng
