/*
 * Turns a clip's JSON into a plan and, when asked, into samples. PlanClip reads the document
 * through a Reader, which collects problems, and builds a Score: voices whose notes have starts
 * and gates in seconds. From the score it works out the exact sample count and refuses clips that
 * are too long or too costly, all before any sample is made. The plan's start function makes a
 * ScoreRender, which zeroes a mix, renders the voices into it one by one and then writes the
 * scaled output. SynthesizeClip does both halves in one go.
 */
#include "engine/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>

#include "engine/audio/synth_voice.hpp"
#include "engine/data/codec.hpp"

namespace eng {

namespace {

// Upper bound of samples written while synthesising one clip (notes times their
// lengths), so that no file can make loading take minutes.
constexpr double MAX_RENDER_SAMPLES = 60e6;

using synth::Envelope;
using synth::Note;
using synth::Voice;
using synth::Wave;

// ReadWave casts the index found here straight to Wave, so the order must match that enum, and its
// loop bound must match the number of names.
const char* const WAVE_NAMES[] = {"sine", "square", "triangle", "saw", "noise"};
// ReadFilter casts index + 1 to FilterType, as None is the value for no filter; order and loop
// bound must match here too.
const char* const FILTER_NAMES[] = {"lowpass", "highpass", "bandpass"};

// Checks values of one document and files what is wrong with them under their JSON path. A wrong
// value is reported and comes back as nothing, so the callers can read on and report further
// problems in the same pass.
class Reader {
public:
    // Keeps a reference to the file name, so the string must outlive the reader.
    Reader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, message);
    }
    // Compares with the count taken at construction, so problems that other files left in the same
    // list do not fail this one.
    bool Failed() const { return count_ < problems_.Size(); }

    bool Object(const Json& j, const std::string& path, std::initializer_list<const char*> keys) {
        if (!j.is_object()) {
            Problem(path, "expected an object, got " + JsonKindName(j));
            return false;
        }
        std::set<std::string> known(keys.begin(), keys.end());
        // An unknown key is a problem but still returns true: the known keys beside it are worth
        // checking as well.
        for (auto& [k, v] : j.items())
            if (!known.count(k)) {
                std::string list;
                for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
                Problem(path + "/" + k, "unknown key \"" + k + "\" (one of: " + list + ")");
            }
        return true;
    }

    // A number in [min, max]; `def` when the key is absent. Nothing when it is wrong.
    std::optional<double> Number(const Json& obj, const char* key, const std::string& path,
                                 std::optional<double> def, double min, double max,
                                 const char* unit = "") {
        std::string p = path + "/" + key;
        auto it = obj.find(key);
        if (it == obj.end()) {
            // No default means that the key is required. A default is returned without the range
            // check, so a caller can use one outside the range to mean "not given".
            if (!def) Problem(p, "missing");
            return def;
        }
        if (!it->is_number()) {
            Problem(p, "expected a number, got " + JsonKindName(*it));
            return std::nullopt;
        }
        double v = it->get<double>();
        if (!std::isfinite(v) || v < min || v > max) {
            Problem(p, "must be between " + Format(min) + " and " + Format(max) + unit + ", got " +
                           Format(v));
            return std::nullopt;
        }
        return v;
    }

    // A number greater than 0 and at most max.
    std::optional<double> Positive(const Json& obj, const char* key, const std::string& path,
                                   std::optional<double> def, double max, const char* unit = "") {
        // Zero and negative numbers are caught first to get a message of their own; without this,
        // 0 would pass Number's range, which includes its lower end. Absent keys, wrong types and
        // values above max are left to Number.
        std::string p = path + "/" + key;
        auto it = obj.find(key);
        if (it != obj.end() && it->is_number() && std::isfinite(it->get<double>()) &&
            it->get<double>() <= 0) {
            Problem(p, "must be greater than 0, got " + Format(it->get<double>()));
            return std::nullopt;
        }
        return Number(obj, key, path, def, 0, max, unit);
    }

    std::optional<bool> Bool(const Json& obj, const char* key, const std::string& path, bool def) {
        auto it = obj.find(key);
        if (it == obj.end()) return def;
        if (!it->is_boolean()) {
            Problem(path + "/" + key, "expected true or false, got " + JsonKindName(*it));
            return std::nullopt;
        }
        return it->get<bool>();
    }

    // A stream prints up to six significant digits and no trailing zeros, so a limit reads
    // "9922.5" and not "9922.500000".
    static std::string Format(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

private:
    const std::string& file_;
    Problems& problems_;
    // Declared after problems_, since members are initialised in order of declaration and this one
    // reads it.
    size_t count_ = problems_.Size();
};

std::optional<Wave> ReadWave(Reader& r, const Json& obj, const std::string& path) {
    auto it = obj.find("wave");
    if (it == obj.end()) {
        r.Problem(path + "/wave", "missing");
        return std::nullopt;
    }
    if (it->is_string())
        for (int i = 0; i < 5; ++i)
            if (it->get<std::string>() == WAVE_NAMES[i]) return static_cast<Wave>(i);
    std::string shown = it->is_string() ? "\"" + it->get<std::string>() + "\"" : JsonKindName(*it);
    r.Problem(path + "/wave",
              "unknown wave " + shown + " (one of: sine, square, triangle, saw, noise)");
    return std::nullopt;
}

void ReadEnvelope(Reader& r, const Json& obj, const std::string& path, Envelope& env) {
    auto it = obj.find("envelope");
    if (it == obj.end()) return;
    std::string p = path + "/envelope";
    if (!r.Object(*it, p, {"attack", "decay", "sustain", "release"})) return;
    // The value already in env serves as the default, so an absent key keeps it and a wrong one,
    // once reported, leaves it alone. The readers for filter, vibrato and echo work the same way,
    // except that cutoff, depth and the echo's delay have no default and must be given.
    if (auto v = r.Number(*it, "attack", p, env.attack, 0, 10, " s")) env.attack = *v;
    if (auto v = r.Number(*it, "decay", p, env.decay, 0, 10, " s")) env.decay = *v;
    if (auto v = r.Number(*it, "sustain", p, env.sustain, 0, 1)) env.sustain = *v;
    if (auto v = r.Number(*it, "release", p, env.release, 0, 10, " s")) env.release = *v;
}

void ReadFilter(Reader& r, const Json& obj, const std::string& path, int rate, synth::Filter& f) {
    auto it = obj.find("filter");
    if (it == obj.end()) return;
    std::string p = path + "/filter";
    if (!r.Object(*it, p, {"type", "cutoff", "resonance", "envelope"})) return;
    auto type = it->find("type");
    if (type == it->end()) {
        r.Problem(p + "/type", "missing");
    } else {
        // The type stays None when no name matches, and the test below takes that as unknown. This
        // relies on f arriving with its type still None.
        for (int i = 0; i < 3; ++i)
            if (type->is_string() && type->get<std::string>() == FILTER_NAMES[i])
                f.type = static_cast<synth::FilterType>(i + 1);
        if (f.type == synth::FilterType::None)
            r.Problem(p + "/type", "unknown filter " +
                                       (type->is_string() ? "\"" + type->get<std::string>() + "\""
                                                          : JsonKindName(*type)) +
                                       " (one of: lowpass, highpass, bandpass)");
    }
    // The ceiling follows the sample rate and stays below half of it: 9922.5 Hz at 22050, 19845 Hz
    // at 44100.
    if (auto v = r.Number(*it, "cutoff", p, std::nullopt, 20, 0.45 * rate, " Hz")) f.cutoff = *v;
    if (auto v = r.Number(*it, "resonance", p, f.resonance, 0.5, 20)) f.resonance = *v;
    if (auto v = r.Number(*it, "envelope", p, f.envelope, -8, 8, " octaves")) f.envelope = *v;
}

void ReadVibrato(Reader& r, const Json& obj, const std::string& path, synth::Vibrato& vib) {
    auto it = obj.find("vibrato");
    if (it == obj.end()) return;
    std::string p = path + "/vibrato";
    if (!r.Object(*it, p, {"rate", "depth", "delay"})) return;
    if (auto v = r.Number(*it, "rate", p, vib.rate, 0.1, 20, " Hz")) vib.rate = *v;
    if (auto v = r.Number(*it, "depth", p, std::nullopt, 0, 2, " semitones")) vib.depth = *v;
    if (auto v = r.Number(*it, "delay", p, vib.delay, 0, 10, " s")) vib.delay = *v;
}

void ReadEcho(Reader& r, const Json& obj, const std::string& path, synth::Echo& echo) {
    auto it = obj.find("echo");
    if (it == obj.end()) return;
    std::string p = path + "/echo";
    if (!r.Object(*it, p, {"delay", "feedback", "mix"})) return;
    if (auto v = r.Number(*it, "delay", p, std::nullopt, 0.01, 2, " s")) echo.delay = *v;
    // At 1 or more the repeats would never die away.
    if (auto v = r.Number(*it, "feedback", p, echo.feedback, 0, 0.9)) echo.feedback = *v;
    if (auto v = r.Number(*it, "mix", p, echo.mix, 0, 1)) echo.mix = *v;
}

// The settings a tone and a tracker voice share.
void ReadSound(Reader& r, const Json& obj, const std::string& path, int rate, Voice& v) {
    // The wave comes first because the detune check below, and the callers' frequency limits and
    // defaults, depend on it.
    if (auto w = ReadWave(r, obj, path)) v.wave = *w;
    if (auto x = r.Number(obj, "volume", path, 0.5, 0, 1)) v.volume = *x;
    if (auto x = r.Number(obj, "duty", path, 0.5, 0.05, 0.95)) v.duty = *x;
    if (auto x = r.Number(obj, "sweep", path, 0.0, -48, 48, " semitones")) v.sweep = *x;
    if (auto x = r.Number(obj, "detune", path, 0.0, 0, 100, " cents")) v.detune = *x;
    if (v.detune != 0 && v.wave == Wave::Noise)
        r.Problem(path + "/detune", "noise has no pitch to detune");
    // The upper limit is the largest uint32_t, so the cast cannot overflow; a fraction is dropped,
    // 2.7 giving seed 2.
    if (auto x = r.Number(obj, "seed", path, 1.0, 1, 4294967295.0))
        v.seed = static_cast<uint32_t>(*x);
    ReadEnvelope(r, obj, path, v.envelope);
    ReadFilter(r, obj, path, rate, v.filter);
    ReadVibrato(r, obj, path, v.vibrato);
    ReadEcho(r, obj, path, v.echo);
}

// A pitched wave can go no higher than half the sample rate, 11025 Hz at 22050, before it aliases.
// Noise has no pitch and may be given the full rate.
double MaxFrequency(Wave wave, int rate) { return wave == Wave::Noise ? rate : rate / 2.0; }

// Reads a letter A to G, an optional # or b and one octave digit 0 to 8; lower case and anything
// else gives nothing. The pitch is equal temperament with A4 at 440 Hz.
std::optional<double> NoteFrequency(const std::string& token) {
    // Semitones above C, because octave numbers change at C and not at A.
    static const int SEMITONES[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (token.size() < 2 || token.size() > 3) return std::nullopt;
    char letter = token[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = SEMITONES[letter - 'A'];
    size_t i = 1;
    if (token.size() == 3) {
        if (token[1] == '#')
            ++semitone;
        else if (token[1] == 'b')
            --semitone;
        else
            return std::nullopt;
        i = 2;
    }
    char octave = token[i];
    if (octave < '0' || octave > '8') return std::nullopt;
    // A4 gives 12 * 5 + 9 = 69, hence 440 Hz, and C4 gives 60, about 261.6 Hz. Accidentals may
    // cross the octave: Cb4 is 59, the same as B3.
    int midi = 12 * (octave - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Splits on white space, and the parts of a list follow one another, so ["C4 -", ". E4"] is the
// same four rows as "C4 - . E4". Call it only after ValidNotes, as each part is taken for a string
// unchecked.
std::vector<std::string> Tokens(const Json& notes) {
    std::vector<std::string> out;
    auto add = [&](const std::string& text) {
        std::istringstream s(text);
        std::string t;
        while (s >> t) out.push_back(t);
    };
    if (notes.is_string()) {
        add(notes.get<std::string>());
    } else {
        for (auto& part : notes) add(part.get<std::string>());
    }
    return out;
}

bool ValidNotes(const Json& notes) {
    if (notes.is_string()) return true;
    if (!notes.is_array()) return false;
    return std::all_of(notes.begin(), notes.end(), [](const Json& j) { return j.is_string(); });
}

// Reads a voice's note list into notes, one row each; returns the number of rows.
size_t ReadNotes(Reader& r, const Json& voice, const std::string& path, double rowSeconds,
                 double gateFraction, double hitFrequency, int rate, Voice& v) {
    // Each token takes one row. A note or hit starts a Note one row long, holds lengthen the
    // latest one, and a rest only lets time pass. The first bad row ends the reading of this
    // voice, with one problem reported, but the full row count is still returned.
    std::string p = path + "/notes";
    auto it = voice.find("notes");
    if (it == voice.end()) {
        r.Problem(p, "missing");
        return 0;
    }
    if (!ValidNotes(*it)) {
        r.Problem(p, "expected a string of notes or a list of them, got " + JsonKindName(*it));
        return 0;
    }
    auto tokens = Tokens(*it);
    bool holding = false;
    for (size_t row = 0; row < tokens.size(); ++row) {
        const std::string& t = tokens[row];
        std::string where = "row " + std::to_string(row + 1) + " \"" + t + "\"";
        if (t == ".") {
            holding = false;
        } else if (t == "-") {
            // Holding is false before the first note and after a rest. This check also guarantees
            // that notes has a last element to extend.
            if (!holding) {
                r.Problem(p, where + " holds no note");
                return tokens.size();
            }
            // At 0.125 s a row, "C4 - -" reaches a gate of 0.375 s; a gate fraction of 0.8 then
            // makes it 0.3 s. The fraction has to wait until all the holds are added, or it would
            // shorten only the first row.
            v.notes.back().gate += rowSeconds;
        } else {
            double f = 0;
            if (t == "x") {
                f = hitFrequency;
            } else if (auto nf = NoteFrequency(t)) {
                f = *nf;
            } else {
                r.Problem(
                    p,
                    where +
                        " is not a note (C4, F#3, Bb5), a hit \"x\", a rest \".\" or a hold \"-\"");
                return tokens.size();
            }
            if (f > MaxFrequency(v.wave, rate)) {
                r.Problem(p, where + " is above what " + std::to_string(rate) +
                                 " samples per second can hold");
                return tokens.size();
            }
            // The start comes from the row number and not from a running sum, so rounding errors
            // do not build up over a long pattern.
            v.notes.push_back({row * rowSeconds, rowSeconds, f});
            holding = true;
        }
    }
    // The gate fraction shortens every note (held ones included) to leave air between them.
    for (Note& n : v.notes) n.gate *= gateFraction;
    return tokens.size();
}

// What is left of the document once it is read: all times in seconds, all pitches in hertz.
// ScoreRender shares it as const.
struct Score {
    std::vector<Voice> voices;
    double patternSeconds = 0;
    bool loop = false;
    double tail = 0;  // seconds the clip runs on past the pattern, repeating its start
};

void ReadTones(Reader& r, const Json& doc, int rate, Score& score) {
    auto it = doc.find("tones");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        r.Problem("/tones", "expected a list, got " + JsonKindName(*it));
        return;
    }
    // Each tone becomes a voice of its own with a single note, so it goes through the same
    // synthesis as a tracker voice.
    for (size_t i = 0; i < it->size(); ++i) {
        std::string path = "/tones/" + std::to_string(i);
        const Json& t = (*it)[i];
        if (!r.Object(t, path,
                      {"wave", "start", "duration", "frequency", "sweep", "volume", "duty",
                       "detune", "envelope", "filter", "vibrato", "echo", "seed"}))
            continue;
        Voice v;
        ReadSound(r, t, path, rate, v);
        auto start = r.Number(t, "start", path, 0.0, 0, MAX_CLIP_SECONDS, " s");
        auto duration = r.Positive(t, "duration", path, std::nullopt, MAX_CLIP_SECONDS, " s");
        std::optional<double> def;
        // Noise may leave out its frequency and gets the sample rate; for the other waves def
        // stays empty and the key is required.
        if (v.wave == Wave::Noise) def = rate;
        auto frequency = r.Positive(t, "frequency", path, def, MaxFrequency(v.wave, rate), " Hz");
        // A start of 0 is a valid value: these tests ask whether each optional holds something,
        // not whether it is nonzero.
        if (start && duration && frequency) {
            v.notes.push_back({*start, *duration, *frequency});
            score.voices.push_back(std::move(v));
        }
    }
}

void ReadTracker(Reader& r, const Json& doc, int rate, Score& score) {
    auto it = doc.find("tracker");
    if (it == doc.end()) return;
    const std::string path = "/tracker";
    if (!r.Object(*it, path, {"tempo", "rowsPerBeat", "loop", "tail", "voices"})) return;
    auto tempo = r.Number(*it, "tempo", path, 120.0, 20, 400, " beats per minute");
    auto rowsPerBeat = r.Number(*it, "rowsPerBeat", path, 4.0, 1, 16);
    if (auto loop = r.Bool(*it, "loop", path, false)) score.loop = *loop;
    if (auto tail = r.Number(*it, "tail", path, 0.0, 0, 60, " s")) score.tail = *tail;
    if (score.tail > 0 && !score.loop)
        r.Problem(path + "/tail", "only a looping pattern (\"loop\": true) can repeat its start");
    // Without a row length no note can be placed, so the voices are not read.
    if (!tempo || !rowsPerBeat) return;
    // 120 beats per minute with 4 rows per beat gives 60 / 480 = 0.125 s a row. Rows per beat are
    // whole: 4.9 counts as 4, and the minimum of 1 keeps the divisor above zero.
    double rowSeconds = 60.0 / (*tempo * std::floor(*rowsPerBeat));
    auto voices = it->find("voices");
    if (voices == it->end() || !voices->is_array() || voices->empty()) {
        r.Problem(path + "/voices", "expected a list of at least one voice");
        return;
    }
    size_t rows = 0;
    std::vector<size_t> repeats;  // rows of each repeating voice; 0: plays once
    for (size_t i = 0; i < voices->size(); ++i) {
        std::string vpath = path + "/voices/" + std::to_string(i);
        const Json& vj = (*voices)[i];
        if (!r.Object(vj, vpath,
                      {"wave", "volume", "duty", "sweep", "detune", "seed", "envelope", "filter",
                       "vibrato", "echo", "gate", "frequency", "repeat", "notes"}))
            continue;
        Voice v;
        ReadSound(r, vj, vpath, rate, v);
        auto gate = r.Positive(vj, "gate", vpath, 1.0, 1);
        auto hit = r.Positive(vj, "frequency", vpath, v.wave == Wave::Noise ? rate : 440.0,
                              MaxFrequency(v.wave, rate), " Hz");
        auto repeat = r.Bool(vj, "repeat", vpath, false);
        if (!gate || !hit || !repeat) continue;
        size_t own = ReadNotes(r, vj, vpath, rowSeconds, *gate, *hit, rate, v);
        // The longest voice sets the length of the pattern, counted in rows, so rests at its end
        // count as well.
        rows = std::max(rows, own);
        // A repeating voice without rows also gets 0, which keeps it out of the pass loop below;
        // with a step of 0 rows that loop would never end.
        repeats.push_back(*repeat ? own : 0);
        score.voices.push_back(std::move(v));
    }
    // A repeating voice (a drum loop, a bass riff) starts over until the longest ends.
    for (size_t i = 0; i < score.voices.size(); ++i) {
        if (repeats[i] == 0) continue;
        std::vector<Note>& notes = score.voices[i].notes;
        // Taken before the copies are added, since notes grows inside the loop and only the first
        // pass may be copied.
        const size_t once = notes.size();
        for (size_t pass = 1; pass * repeats[i] < rows; ++pass)
            for (size_t k = 0; k < once; ++k) {
                // A copy by value, because push_back may move the vector's storage and leave a
                // reference dangling.
                Note n = notes[k];
                n.start += static_cast<double>(pass * repeats[i]) * rowSeconds;
                // Four rows under a pattern of six: the second pass moves them to rows 4 to 7, and
                // those on 6 and 7 are dropped. The small margin also drops a start that rounding
                // put just short of the end.
                if (n.start < static_cast<double>(rows) * rowSeconds - 1e-9) notes.push_back(n);
            }
    }
    score.patternSeconds = static_cast<double>(rows) * rowSeconds;
    // Rows can also be 0 because the voices had problems of their own; then this message would
    // only add noise.
    if (rows == 0 && !r.Failed()) r.Problem(path + "/voices", "the pattern has no rows");
}

// A score's synthesis, a voice's notes or echoes or a stretch of the final mix per step.
class ScoreRender : public ClipRender {
public:
    ScoreRender(std::shared_ptr<const Score> score, int rate, size_t patternSamples, size_t samples,
                double volume)
        : score_(std::move(score)),
          rate_(rate),
          samples_(samples),
          volume_(volume),
          pattern_(patternSamples) {
        // Megabytes for a song: zeroed and filled a stretch per step.
        mix_.reserve(pattern_);
        // Reserved whole, so that growing a stretch at a time does not stop to move everything
        // made so far.
        out_.reserve(samples_);
    }

    // Goes through three phases in order: zero the mix, render the voices, write the output. A
    // call works in one phase only and the first two always return false, so even an unlimited
    // `work` takes several calls.
    bool Step(size_t work) override {
        if (mix_.size() < pattern_) {
            synth::GrowZeroed(mix_, pattern_, work);
            return false;
        }
        if (voice_ < score_->voices.size()) {
            // A voice's render is made when its turn comes, after the mix has its full size, and
            // is kept across calls until it reports that it is finished.
            if (!render_)
                render_ = std::make_unique<synth::VoiceRender>(score_->voices[voice_], rate_,
                                                               score_->loop, mix_);
            if (render_->Step(work)) {
                render_.reset();
                ++voice_;
            }
            return false;
        }
        // The tail is the pattern's start again, sample for sample: a player that starts
        // the next pass there and crossfades joins two copies of the same sound.
        const size_t end = synth::StretchEnd(out_.size(), work, samples_);
        // With a pattern of 44100 samples, output sample 44100 reads mix sample 0 again. The
        // divisor is never zero because PlanClip refuses an empty pattern. The volume may be as
        // high as 4, so values can leave [-1, 1] here; FromSamples clamps them.
        while (out_.size() < end)
            out_.push_back(static_cast<float>(mix_[out_.size() % pattern_] * volume_));
        return out_.size() == samples_;
    }
    // Moves the samples out, so it can be called once, after Step has returned true.
    std::vector<float> Take() override { return std::move(out_); }

private:
    std::shared_ptr<const Score> score_;
    int rate_;
    size_t samples_;
    double volume_;
    size_t pattern_;
    std::vector<double> mix_;
    size_t voice_ = 0;
    std::unique_ptr<synth::VoiceRender> render_;
    std::vector<float> out_;
};

}  // namespace

std::optional<ClipPlan> PlanClip(const Json& doc, const std::string& file, Problems& problems) {
    Reader r(file, problems);
    if (!r.Object(doc, "", {"sampleRate", "sampleFormat", "volume", "length", "tones", "tracker"}))
        return std::nullopt;

    // The rate is settled before anything else is read, as the limits for frequencies and cutoffs
    // depend on it. A bad rate is reported and reading goes on with the low one.
    int rate = AudioClip::RATE_LOW;
    if (auto it = doc.find("sampleRate"); it != doc.end()) {
        // Only a JSON integer will do: 22050.0 is refused.
        if (it->is_number_integer() && (it->get<int64_t>() == AudioClip::RATE_LOW ||
                                        it->get<int64_t>() == AudioClip::RATE_HIGH))
            rate = static_cast<int>(it->get<int64_t>());
        else
            r.Problem("/sampleRate", "must be 22050 or 44100");
    }
    SampleFormat format = SampleFormat::Pcm16;
    if (auto it = doc.find("sampleFormat"); it != doc.end()) {
        if (*it == "float")
            format = SampleFormat::Float;
        else if (*it != "pcm16")
            r.Problem("/sampleFormat", "must be \"pcm16\" or \"float\"");
    }
    double volume = r.Number(doc, "volume", "", 1.0, 0, 4).value_or(1.0);
    // A default of 0 stands for "no length given". It cannot be confused with a written 0, which
    // Positive refuses.
    auto length = r.Positive(doc, "length", "", 0.0, MAX_CLIP_SECONDS, " s");
    if (!doc.contains("tones") && !doc.contains("tracker"))
        r.Problem("", "a clip needs \"tones\" or a \"tracker\"");

    Score score;
    ReadTones(r, doc, rate, score);
    ReadTracker(r, doc, rate, score);
    // Everything above reads on after a problem, so one run reports as many as it can. From here
    // on the score is known to be complete.
    if (r.Failed()) return std::nullopt;

    if (score.tail > 0 && length.value_or(0) > 0) {
        r.Problem("/tracker/tail", "a clip with a \"length\" cannot also repeat its start");
        return std::nullopt;
    }
    // The natural length runs until the last release and echo have died away: a note at 1 s with a
    // 0.5 s gate, a 0.2 s release and no echo ends at 1.7 s. Work estimates the samples to
    // synthesise, here 0.7 * 22050 = 15435, or twice that with detune, which needs a second
    // oscillator.
    double natural = score.patternSeconds, work = 0;
    for (const Voice& v : score.voices) {
        const double oscillators = v.detune != 0 ? 2 : 1;
        for (const Note& n : v.notes) {
            natural = std::max(natural, n.start + n.gate + v.envelope.release + v.EchoTail());
            work += (n.gate + v.envelope.release) * rate * oscillators;
        }
    }
    // A given length wins, then a loop's pattern, then the natural length. A 2 s pattern whose
    // last note rings until 2.3 s lasts 2 s when it loops and 2.3 s when it does not.
    double seconds = natural;
    if (length.value_or(0) > 0)
        seconds = *length;
    else if (score.loop)
        seconds = score.patternSeconds;
    // The pattern proper: a loop wraps its tails round within it.
    auto patternSamples = static_cast<size_t>(std::llround(seconds * rate));
    // Added only after patternSamples is fixed, so the tail counts towards the time limit without
    // stretching the pattern.
    seconds += score.tail;
    if (seconds > MAX_CLIP_SECONDS) {
        r.Problem("", "the clip would last " + Reader::Format(seconds) + " s, longer than the " +
                          Reader::Format(MAX_CLIP_SECONDS) + " s a clip may last");
        return std::nullopt;
    }
    if (work > MAX_RENDER_SAMPLES) {
        r.Problem("", "too many or too long notes to synthesise");
        return std::nullopt;
    }
    // The two parts are rounded separately, so the repeat begins exactly at sample patternSamples.
    // A 2 s pattern with a 0.5 s tail at 22050 gives 44100 + 11025 = 55125 samples.
    auto samples = patternSamples + static_cast<size_t>(std::llround(score.tail * rate));
    // A length above zero can still round to nothing, as 0.00002 s does at 22050.
    if (patternSamples == 0) {
        r.Problem("", "the clip holds no samples");
        return std::nullopt;
    }

    // The start function may run long after this call, and more than once, so it holds the score
    // through a shared pointer and needs nothing from the document.
    auto shared = std::make_shared<const Score>(std::move(score));
    auto start = [shared, rate, patternSamples, samples, volume] {
        return std::make_unique<ScoreRender>(shared, rate, patternSamples, samples, volume);
    };
    return ClipPlan{rate, format, samples, std::move(start)};
}

// Returns null when planning fails, with the reasons in `problems`.
std::shared_ptr<AudioClip> SynthesizeClip(const Json& doc, const std::string& name,
                                          const std::string& file, Problems& problems) {
    auto plan = PlanClip(doc, file, problems);
    if (!plan) return nullptr;
    auto render = plan->start();
    // SIZE_MAX lifts the limit on each step, but the phases and voices still take a call each,
    // hence the loop.
    while (!render->Step(SIZE_MAX)) {
    }
    return AudioClip::FromSamples(name, plan->sampleRate, render->Take(), plan->format);
}

}  // namespace eng
