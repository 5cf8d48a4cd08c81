// The instruments of the synthesiser: one voice is an oscillator (sine, square, triangle,
// saw or noise, optionally doubled and detuned), shaped note by note by an amplitude
// envelope, a pitch sweep and vibrato, then through a resonant filter whose cutoff can
// follow the envelope, and last an echo over the whole voice. Every note starts its own
// oscillator and filter from rest, so a note is the same wherever it falls, and a note
// that runs past the end of a looping clip carries on at its start unchanged.
//
// synth.cpp reads these from a clip's JSON and checks them; this file only makes sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::synth {

enum class Wave { Sine, Square, Triangle, Saw, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

struct Envelope {
    double attack = 0.005, decay = 0.05, sustain = 0.8, release = 0.05;

    // Level at `t` seconds into a note held for `gate` seconds.
    double LevelHeld(double t) const {
        if (t < attack) return t / attack;
        if (t < attack + decay) return 1.0 - (1.0 - sustain) * (t - attack) / decay;
        return sustain;
    }
    double Level(double t, double gate) const {
        if (t < gate) return LevelHeld(t);
        if (release <= 0) return 0;
        double l = LevelHeld(gate) * (1.0 - (t - gate) / release);
        return l > 0 ? l : 0;
    }
};

struct Filter {
    FilterType type = FilterType::None;
    double cutoff = 1000;      // Hz
    double resonance = 0.707;  // Q: 0.707 is flat, higher rings at the cutoff
    double envelope = 0;       // octaves the cutoff rises at the envelope's peak
};

struct Vibrato {
    double rate = 5;   // Hz
    double depth = 0;  // semitones either way
    double delay = 0;  // seconds into a note before it starts (it fades in over 0.15 s)
};

struct Echo {
    double delay = 0;  // seconds between repeats; 0: no echo
    double feedback = 0.4;
    double mix = 0.3;  // level of the first repeat
};

struct Note {
    double start;  // seconds
    double gate;   // seconds held
    double frequency;
};

struct Voice {
    Wave wave = Wave::Sine;
    double volume = 0.5;
    double duty = 0.5;
    double sweep = 0;   // semitones over the held part
    double detune = 0;  // cents between the two oscillators of a doubled voice; 0: one
    uint32_t seed = 1;
    Envelope envelope;
    Filter filter;
    Vibrato vibrato;
    Echo echo;
    std::vector<Note> notes;

    // Seconds the echo goes on after the last note has faded.
    double EchoTail() const;
};

// Adds the voice to `mix`. With `wrap`, whatever would fall past the end of `mix` (a
// note's tail, an echo) is added at its start instead, as the next pass of a loop.
void RenderVoice(const Voice& v, int rate, bool wrap, std::vector<double>& mix);

// Where a stretch of `work` (at least 1) from `at` ends, at most `size`: a render asked
// for everything at once (work SIZE_MAX) ends at `size`, whatever `at`.
inline size_t StretchEnd(size_t at, size_t work, size_t size) {
    if (at >= size) return size;
    return work >= size - at ? size : at + (work > 0 ? work : 1);
}

// Grows `buffer` with zeros towards `size`, about `work` of them; true once it is there.
bool GrowZeroed(std::vector<double>& buffer, size_t size, size_t work);

// RenderVoice a piece at a time, so that a long song can be made between a page's frames:
// each Step adds the next notes, or the next stretch of the echoes, until about `work`
// samples are done (at least one note or stretch). The mix is the same, bit for bit, however
// the work is cut. `v` and `mix` must outlive it.
class VoiceRender {
public:
    VoiceRender(const Voice& v, int rate, bool wrap, std::vector<double>& mix);
    // True once the whole voice is in the mix.
    bool Step(size_t work);

private:
    enum class Stage { Clear, Notes, Dry, Echoes, Done };
    bool StepNotes(size_t work);
    bool StepDry(size_t work);
    bool StepEchoes(size_t work);

    const Voice& v_;
    int rate_;
    bool wrap_;
    std::vector<double>& mix_;
    std::vector<double> dry_;  // the voice without its echoes, when it has some
    int echoes_;
    Stage stage_ = Stage::Notes;
    uint32_t noise_;  // the noise generator's state, carried from note to note
    double held_;     // the noise value it holds
    size_t note_ = 0, at_ = 0;
    int echo_ = 1;
    double gain_;
};

}  // namespace eng::synth
