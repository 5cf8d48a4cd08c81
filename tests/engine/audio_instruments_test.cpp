// The synthesiser's instruments: filters, doubled voices, echo, repeating voices and the
// tail that repeats a looping pattern's start, and the errors of their settings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/synth.hpp"
#include "tests/engine/synth_test_util.hpp"

namespace {

using eng::test::Peak;
using eng::test::Rms;
using eng::test::Synth;
using eng::test::SynthOk;

// One held tone of `wave` at `hz` for half a second, with `extra` settings.
std::string Tone(const char* wave, double hz, const std::string& extra = "") {
    // The volume is held flat by the envelope (attack 0, sustain 1), so a change of level in the
    // clip comes from the extra settings. That text is pasted straight after the envelope's
    // closing brace, so it must begin with its own comma, as in `, "detune": 20`.
    return R"({"sampleFormat": "float", "tones": [{"wave": ")" + std::string(wave) +
           R"(", "duration": 0.5, "frequency": )" + std::to_string(hz) +
           R"(, "volume": 0.5, "envelope": {"attack": 0, "decay": 0, "sustain": 1, "release": 0})" +
           extra + "}]}";
}

}  // namespace

// Every row is synthesised twice, with and without its filter, and judged by the ratio of the two
// levels, so the wave's own loudness cancels out.
TEST(AudioInstruments, FiltersKeepTheirBandAndCutTheRest) {
    struct Case {
        const char* what;
        const char* wave;
        double hz;
        const char* filter;
        double low, high;  // bounds of the RMS after the filter over the RMS without it
    };
    // The last row's bounds come from its resonance: at the cutoff a second-order lowpass has a
    // gain equal to its resonance, here 1.5, and 1.35 to 1.65 is 10% either way.
    const Case cases[] = {
        {"a lowpass well below a saw dulls it", "saw", 2000,
         R"({"type": "lowpass", "cutoff": 300})", 0, 0.1},
        {"a lowpass well above a sine lets it through", "sine", 200,
         R"({"type": "lowpass", "cutoff": 4000})", 0.95, 1.05},
        {"a highpass well above a sine silences it", "sine", 200,
         R"({"type": "highpass", "cutoff": 4000})", 0, 0.02},
        {"a highpass well below a sine lets it through", "sine", 3000,
         R"({"type": "highpass", "cutoff": 200})", 0.95, 1.05},
        {"a bandpass passes its own pitch", "sine", 1000,
         R"({"type": "bandpass", "cutoff": 1000, "resonance": 2})", 0.9, 1.1},
        {"a bandpass cuts a pitch far below", "sine", 100,
         R"({"type": "bandpass", "cutoff": 1000, "resonance": 2})", 0, 0.1},
        {"a resonant lowpass rings at its cutoff", "sine", 1000,
         R"({"type": "lowpass", "cutoff": 1000, "resonance": 1.5})", 1.35, 1.65},
    };
    for (const auto& c : cases) {
        auto dry = SynthOk(Tone(c.wave, c.hz));
        auto wet = SynthOk(Tone(c.wave, c.hz, std::string(R"(, "filter": )") + c.filter));
        // Both clips are dereferenced below, so a failed synthesis has to end the test here.
        ASSERT_TRUE(dry && wet) << c.what;
        // Past the filter's first milliseconds, where it settles.
        double ratio = Rms(*wet, 2000) / Rms(*dry, 2000);
        // The bounds are inclusive, so a row with a low of 0 also accepts complete silence.
        EXPECT_GE(ratio, c.low) << c.what;
        EXPECT_LE(ratio, c.high) << c.what;
    }
}

TEST(AudioInstruments, TheFilterEnvelopeOpensTheCutoffWithTheNote) {
    // A pluck: the cutoff starts 3 octaves up with the envelope and falls with it, so the
    // start of the note is brighter than its held part at the same loudness.
    auto clip = SynthOk(R"({"sampleFormat": "float", "tones": [{"wave": "saw", "duration": 1,
        "frequency": 880, "volume": 0.5,
        "envelope": {"attack": 0, "decay": 0.3, "sustain": 0, "release": 0},
        "filter": {"type": "lowpass", "cutoff": 300, "envelope": 4}}]})");
    ASSERT_TRUE(clip);
    // The same note with a fixed cutoff. Both clips have the same volume envelope, so the fading
    // of the note itself cannot explain a difference between them.
    auto flat = SynthOk(R"({"sampleFormat": "float", "tones": [{"wave": "saw", "duration": 1,
        "frequency": 880, "volume": 0.5,
        "envelope": {"attack": 0, "decay": 0.3, "sustain": 0, "release": 0},
        "filter": {"type": "lowpass", "cutoff": 300}}]})");
    // At 22050 Hz samples 200 to 1500 are about 9 to 68 ms, early in the 0.3 s decay, while the
    // envelope still holds the cutoff up. With the cutoff fixed at 300 Hz even the 880 Hz
    // fundamental is cut.
    EXPECT_GT(Rms(*clip, 200, 1500), 3 * Rms(*flat, 200, 1500));
}

TEST(AudioInstruments, ADoubledVoiceBeatsAtItsDetune) {
    // Two sines 20 cents apart around 440 Hz beat at about 5 Hz: the level swells and
    // fades instead of staying flat.
    auto clip = SynthOk(Tone("sine", 440, R"(, "detune": 20)"));
    ASSERT_TRUE(clip);
    // Both start beyond what a window can measure in the other direction, so the first window
    // replaces them: a sine of peak 0.5 has an RMS of about 0.35.
    double loudest = 0, quietest = 1;
    // A window of 441 samples is 20 ms, nearly 9 cycles of 440 Hz but only a tenth of the 0.2 s
    // beat, so its RMS follows the swell and not the wave.
    for (size_t at = 0; at + 441 < clip->SampleCount(); at += 441) {
        double rms = Rms(*clip, at, at + 441);
        loudest = std::max(loudest, rms);
        quietest = std::min(quietest, rms);
    }
    EXPECT_GT(loudest, 0.3);
    // A single steady sine would measure about 0.35 in every window: it passes the check above and
    // fails this one.
    EXPECT_LT(quietest, 0.15) << "no beating: the second oscillator is missing";
}

TEST(AudioInstruments, EchoRepeatsTheVoiceQuieterEachTime) {
    // The length of 1 s gives 22050 samples, room for the last window checked below, which ends at
    // 16979.
    auto clip = SynthOk(R"({"sampleFormat": "float", "length": 1, "tones": [{"wave": "sine",
        "duration": 0.02, "frequency": 1000, "volume": 0.8,
        "envelope": {"attack": 0, "decay": 0, "sustain": 1, "release": 0},
        "echo": {"delay": 0.25, "feedback": 0.5, "mix": 0.5}}]})");
    ASSERT_TRUE(clip);
    // A delay of 0.25 s is 5512.5 samples at 22050 Hz, rounded up to 5513; 0.75 s is 16537.5,
    // rounded up to 16538.
    const size_t at[] = {0, 5513, 11025, 16538};  // 0, 0.25, 0.5, 0.75 s
    // 441 samples are 0.02 s, the length of the note itself.
    float first = Peak(*clip, at[0], at[0] + 441);
    // The dry note keeps its full volume: the mix scales the repeats, not the original.
    EXPECT_NEAR(first, 0.8, 0.02);
    // The first repeat is volume times mix, 0.8 * 0.5 = 0.4. Each later one is multiplied by the
    // feedback of 0.5, giving 0.2 and then 0.1.
    EXPECT_NEAR(Peak(*clip, at[1], at[1] + 441), 0.4, 0.02);
    EXPECT_NEAR(Peak(*clip, at[2], at[2] + 441), 0.2, 0.02);
    EXPECT_NEAR(Peak(*clip, at[3], at[3] + 441), 0.1, 0.02);
    // The note ends at sample 441 with no release and its first repeat starts at 5513, so this
    // stretch must be exactly zero, not merely quiet.
    EXPECT_EQ(Peak(*clip, 1000, 5000), 0.0f) << "sound between the repeats";
}

TEST(AudioInstruments, EchoesOfALoopCarryOnAtItsStart) {
    // The last row's note echoes after the pattern's end: the repeat belongs at the start.
    auto clip = SynthOk(R"({"sampleFormat": "float", "tracker": {"tempo": 120, "rowsPerBeat": 4,
        "loop": true, "voices": [{"wave": "sine", "notes": ". . . C5", "gate": 0.2,
        "envelope": {"attack": 0, "decay": 0, "sustain": 1, "release": 0},
        "echo": {"delay": 0.25, "feedback": 0, "mix": 0.5}}]}})");
    ASSERT_TRUE(clip);
    // The echo must not lengthen the clip, or the loop would lose its tempo.
    ASSERT_EQ(clip->SampleCount(), 11025u);  // 0.5 s
    // 0.125 s is sample 2756. The first three rows are rests, so the echo is the only thing that
    // can sound here.
    EXPECT_GT(Peak(*clip, 2700, 3400), 0.2f) << "the echo, 0.125 s into the next pass";
}

TEST(AudioInstruments, RepeatingVoicesStartOverUntilTheLongestEnds) {
    // A 16-row pattern set by a silent voice; a drum of 4 rows plays 4 times over it.
    auto clip = SynthOk(R"({"sampleFormat": "float", "tracker": {"tempo": 120, "rowsPerBeat": 4,
        "loop": true, "voices": [
        {"wave": "sine", "notes": ". . . . . . . . . . . . . . . ."},
        {"wave": "sine", "frequency": 200, "repeat": true, "gate": 0.5,
         "envelope": {"attack": 0, "decay": 0, "sustain": 1, "release": 0},
         "notes": "x . . ."}]}})");
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->SampleCount(), 44100u);  // 16 rows of 0.125 s
    const size_t bar = 11025;                // 4 rows
    for (size_t k = 0; k < 4; ++k) {
        // A gate of 0.5 sounds for half a row, 0.0625 s or about 1378 samples, so this window lies
        // inside the hit and the next one starts after it.
        EXPECT_GT(Peak(*clip, k * bar, k * bar + 1300), 0.4f) << "hit " << k;
        EXPECT_EQ(Peak(*clip, k * bar + 1500, (k + 1) * bar), 0.0f) << "after hit " << k;
        // Sample 100 falls within the hit, so this compares sound and not rests. The equality is
        // exact: every pass must give the same values as the first.
        EXPECT_EQ(clip->SampleAt(k * bar + 100), clip->SampleAt(100)) << "hit " << k;
    }
}

TEST(AudioInstruments, ATailRepeatsThePatternsStartSampleForSample) {
    // The release of 0.2 s is longer than a row of 0.125 s, so the last note still sounds when the
    // pattern ends and has to carry on at its start.
    auto clip = SynthOk(R"({"sampleFormat": "float", "tracker": {"tempo": 120, "rowsPerBeat": 4,
        "loop": true, "tail": 0.25, "voices": [{"wave": "saw", "notes": "C4 E4 G4 C5",
        "envelope": {"release": 0.2}, "filter": {"type": "lowpass", "cutoff": 900}}]}})");
    ASSERT_TRUE(clip);
    // Four rows are 0.5 s, 11025 samples; the tail of 0.25 s is 5512.5, rounded up to 5513.
    const size_t pattern = 11025, tail = 5513;
    ASSERT_EQ(clip->SampleCount(), pattern + tail);
    size_t differ = 0;
    // Mismatches are counted, so a broken tail reports one number instead of thousands of
    // failures.
    for (size_t k = 0; k < tail; ++k) differ += clip->SampleAt(pattern + k) != clip->SampleAt(k);
    EXPECT_EQ(differ, 0u);
    // And the join is smooth: the pattern's last step is as small as any other step.
    float join = std::fabs(clip->SampleAt(pattern) - clip->SampleAt(pattern - 1));
    float largest = 0;
    // The loop stops before the join. Were the join included, it would be compared with itself and
    // the check below could not fail.
    for (size_t i = 1; i < pattern; ++i)
        largest = std::max(largest, std::fabs(clip->SampleAt(i) - clip->SampleAt(i - 1)));
    EXPECT_LE(join, largest);
}

TEST(AudioInstruments, BrokenInstrumentSettingsAreReportedWithTheirPath) {
    struct Case {
        const char* doc;
        const char* problem;
    };
    // The upper cutoff limit of 9922.5 Hz in the third row is 0.45 times the sample rate of 22050
    // Hz.
    const Case cases[] = {
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440,
             "filter": {"type": "notch", "cutoff": 500}}]})",
         "/tones/0/filter/type: unknown filter \"notch\" (one of: lowpass, highpass, bandpass)"},
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440,
             "filter": {"type": "lowpass"}}]})",
         "/tones/0/filter/cutoff: missing"},
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440,
             "filter": {"type": "lowpass", "cutoff": 12000}}]})",
         "/tones/0/filter/cutoff: must be between 20 and 9922.5 Hz, got 12000"},
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440,
             "filter": {"type": "lowpass", "cutoff": 500, "resonance": 0}}]})",
         "/tones/0/filter/resonance: must be between 0.5 and 20, got 0"},
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440,
             "echo": {"delay": 0.2, "feedback": 1}}]})",
         "/tones/0/echo/feedback: must be between 0 and 0.9, got 1"},
        {R"({"tones": [{"wave": "saw", "duration": 0.1, "frequency": 440, "echo": {}}]})",
         "/tones/0/echo/delay: missing"},
        {R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 440,
             "vibrato": {"rate": 5, "wobble": 1}}]})",
         "/tones/0/vibrato/wobble: unknown key"},
        {R"({"tones": [{"wave": "noise", "duration": 0.1, "detune": 10}]})",
         "/tones/0/detune: noise has no pitch to detune"},
        {R"({"tracker": {"tail": 2, "voices": [{"wave": "sine", "notes": "C4"}]}})",
         "/tracker/tail: only a looping pattern (\"loop\": true) can repeat its start"},
        {R"({"length": 3, "tracker": {"loop": true, "tail": 2,
             "voices": [{"wave": "sine", "notes": "C4"}]}})",
         "/tracker/tail: a clip with a \"length\" cannot also repeat its start"},
        {R"({"tracker": {"voices": [{"wave": "sine", "repeat": "yes", "notes": "C4"}]}})",
         "/tracker/voices/0/repeat: expected true or false, got a string"},
    };
    for (const auto& c : cases) {
        // Fresh for every row, so a message left by an earlier document cannot satisfy a later
        // one.
        eng::Problems problems;
        auto clip = Synth(c.doc, problems);
        EXPECT_FALSE(clip) << c.doc;
        // A substring search, so the report may hold other text around the wanted message.
        EXPECT_NE(problems.Report().find(c.problem), std::string::npos)
            << c.doc << "\nwanted: " << c.problem << "\ngot: " << problems.Report();
    }
}
