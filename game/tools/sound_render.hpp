// Listening without speakers: renders sound clips to WAV files and to a picture of their
// waveform over their spectrum, and measures what a listener would hear as faults (a
// clipped peak, a DC offset, a click where the music starts its next pass), with the time
// the clip takes to synthesise and the memory its samples take.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"

namespace Game {

struct ClipMeasure {
    std::string name;
    double seconds = 0;
    double synthMs = 0;  // time to synthesise the samples, on this thread
    size_t bytes = 0;    // memory the samples take
    float peak = 0;      // largest |sample|; 1 means the clip clips
    float dc = 0;        // mean sample
    float rms = 0;
    // Where the music manager starts the next pass (4 s before the end), the old pass and
    // the new one sound together: their largest difference over the crossfade, as a
    // fraction of the peak (0: the same sound, so nothing to hear at the join).
    float restartMismatch = 0;
    // The step from the clip's last sample to its first, against the 99.9th percentile of
    // the steps inside the clip (above 1: a click when played as a plain loop).
    float wrapJump = 0;
};

ClipMeasure MeasureClip(const eng::AudioClip& clip);

// 16-bit mono PCM; false with `error` when the file cannot be written.
bool WriteWav(const std::string& path, const eng::AudioClip& clip, std::string& error);
// The waveform (min and max per column, clipped samples in red) above a spectrogram
// (40 Hz to half the sample rate by octaves, loudness as colour). Needs the desktop build's PNG
// writer.
bool WriteClipPicture(const std::string& path, const eng::AudioClip& clip, std::string& error);

// `eradash sound [CLIP...] --out DIR`: every clip named (default: every clip of the
// built-in content) to DIR/<clip>.wav and DIR/<clip>.png, with a table of the measures
// on stdout. 0 when every clip rendered and none clips; 1 otherwise.
int RunSound(const std::vector<std::string>& names, const std::string& outDir);

}  // namespace Game
