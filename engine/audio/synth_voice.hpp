// The instruments of the synthesiser: one voice is an oscillator (sine, square, triangle,
// saw or noise, optionally doubled and detuned), shaped note by note by an amplitude
// envelope, a pitch sweep and vibrato, then through a resonant filter whose cutoff can
// follow the envelope, and last an echo over the whole voice. Every note starts its own
// oscillator and filter from rest, so a note is the same wherever it falls, and a note
// that runs past the end of a looping clip carries on at its start unchanged.
//
// synth.cpp reads these from a clip's JSON and checks them; this file only makes sound.
#pragma once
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

}  // namespace eng::synth
