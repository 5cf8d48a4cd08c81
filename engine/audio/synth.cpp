#include "engine/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>

#include "engine/data/codec.hpp"

namespace eng {

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Upper bound of samples written while synthesising one clip (notes times their
// lengths), so that no file can make loading take minutes.
constexpr double MAX_RENDER_SAMPLES = 60e6;

enum class Wave { Sine, Square, Triangle, Saw, Noise };
const char* const WAVE_NAMES[] = {"sine", "square", "triangle", "saw", "noise"};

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

struct Note {
    double start;  // seconds
    double gate;   // seconds held
    double frequency;
};

struct Voice {
    Wave wave = Wave::Sine;
    double volume = 0.5;
    double duty = 0.5;
    double sweep = 0;  // semitones over the held part
    uint32_t seed = 1;
    Envelope envelope;
    std::vector<Note> notes;
};

// A small deterministic generator for noise (the same on every platform).
struct NoiseSource {
    uint32_t state;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
};

class Reader {
public:
    Reader(const std::string& file, Problems& problems) : file_(file), problems_(problems) {}

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, message);
    }
    bool Failed() const { return count_ < problems_.Size(); }

    bool Object(const Json& j, const std::string& path, std::initializer_list<const char*> keys) {
        if (!j.is_object()) {
            Problem(path, "expected an object, got " + JsonKindName(j));
            return false;
        }
        std::set<std::string> known(keys.begin(), keys.end());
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

    static std::string Format(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

private:
    const std::string& file_;
    Problems& problems_;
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
    if (auto v = r.Number(*it, "attack", p, env.attack, 0, 10, " s")) env.attack = *v;
    if (auto v = r.Number(*it, "decay", p, env.decay, 0, 10, " s")) env.decay = *v;
    if (auto v = r.Number(*it, "sustain", p, env.sustain, 0, 1)) env.sustain = *v;
    if (auto v = r.Number(*it, "release", p, env.release, 0, 10, " s")) env.release = *v;
}

// The settings a tone and a tracker voice share.
void ReadSound(Reader& r, const Json& obj, const std::string& path, Voice& v) {
    if (auto w = ReadWave(r, obj, path)) v.wave = *w;
    if (auto x = r.Number(obj, "volume", path, 0.5, 0, 1)) v.volume = *x;
    if (auto x = r.Number(obj, "duty", path, 0.5, 0.05, 0.95)) v.duty = *x;
    if (auto x = r.Number(obj, "sweep", path, 0.0, -48, 48, " semitones")) v.sweep = *x;
    if (auto x = r.Number(obj, "seed", path, 1.0, 1, 4294967295.0))
        v.seed = static_cast<uint32_t>(*x);
    ReadEnvelope(r, obj, path, v.envelope);
}

double MaxFrequency(Wave wave, int rate) { return wave == Wave::Noise ? rate : rate / 2.0; }

std::optional<double> NoteFrequency(const std::string& token) {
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
    int midi = 12 * (octave - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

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
            if (!holding) {
                r.Problem(p, where + " holds no note");
                return tokens.size();
            }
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
            v.notes.push_back({row * rowSeconds, rowSeconds, f});
            holding = true;
        }
    }
    // The gate fraction shortens every note (held ones included) to leave air between them.
    for (Note& n : v.notes) n.gate *= gateFraction;
    return tokens.size();
}

struct Score {
    std::vector<Voice> voices;
    double patternSeconds = 0;
    bool loop = false;
};

void ReadTones(Reader& r, const Json& doc, int rate, Score& score) {
    auto it = doc.find("tones");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        r.Problem("/tones", "expected a list, got " + JsonKindName(*it));
        return;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        std::string path = "/tones/" + std::to_string(i);
        const Json& t = (*it)[i];
        if (!r.Object(t, path,
                      {"wave", "start", "duration", "frequency", "sweep", "volume", "duty",
                       "envelope", "seed"}))
            continue;
        Voice v;
        ReadSound(r, t, path, v);
        auto start = r.Number(t, "start", path, 0.0, 0, MAX_CLIP_SECONDS, " s");
        auto duration = r.Positive(t, "duration", path, std::nullopt, MAX_CLIP_SECONDS, " s");
        std::optional<double> def;
        if (v.wave == Wave::Noise) def = rate;
        auto frequency = r.Positive(t, "frequency", path, def, MaxFrequency(v.wave, rate), " Hz");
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
    if (!r.Object(*it, path, {"tempo", "rowsPerBeat", "loop", "voices"})) return;
    auto tempo = r.Number(*it, "tempo", path, 120.0, 20, 400, " beats per minute");
    auto rowsPerBeat = r.Number(*it, "rowsPerBeat", path, 4.0, 1, 16);
    if (auto loop = r.Bool(*it, "loop", path, false)) score.loop = *loop;
    if (!tempo || !rowsPerBeat) return;
    double rowSeconds = 60.0 / (*tempo * std::floor(*rowsPerBeat));
    auto voices = it->find("voices");
    if (voices == it->end() || !voices->is_array() || voices->empty()) {
        r.Problem(path + "/voices", "expected a list of at least one voice");
        return;
    }
    size_t rows = 0;
    for (size_t i = 0; i < voices->size(); ++i) {
        std::string vpath = path + "/voices/" + std::to_string(i);
        const Json& vj = (*voices)[i];
        if (!r.Object(vj, vpath,
                      {"wave", "volume", "duty", "sweep", "seed", "envelope", "gate", "frequency",
                       "notes"}))
            continue;
        Voice v;
        ReadSound(r, vj, vpath, v);
        auto gate = r.Positive(vj, "gate", vpath, 1.0, 1);
        auto hit = r.Positive(vj, "frequency", vpath, v.wave == Wave::Noise ? rate : 440.0,
                              MaxFrequency(v.wave, rate), " Hz");
        if (!gate || !hit) continue;
        rows = std::max(rows, ReadNotes(r, vj, vpath, rowSeconds, *gate, *hit, rate, v));
        score.voices.push_back(std::move(v));
    }
    score.patternSeconds = static_cast<double>(rows) * rowSeconds;
    if (rows == 0 && !r.Failed()) r.Problem(path + "/voices", "the pattern has no rows");
}

double Oscillator(Wave wave, double phase, double duty, double& held, NoiseSource& noise,
                  bool wrapped) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(TWO_PI * phase);
        case Wave::Square:
            return phase < duty ? 1.0 : -1.0;
        case Wave::Triangle:
            return 1.0 - 4.0 * std::fabs(phase - 0.5);
        case Wave::Saw:
            return 2.0 * phase - 1.0;
        case Wave::Noise:
            if (wrapped) held = noise.Next();
            return held;
    }
    return 0;
}

void Render(const Voice& v, int rate, bool wrap, std::vector<double>& mix) {
    const size_t total = mix.size();
    NoiseSource noise{v.seed};
    double held = noise.Next();
    for (const Note& n : v.notes) {
        auto first = static_cast<size_t>(std::llround(n.start * rate));
        auto count = static_cast<size_t>(std::ceil((n.gate + v.envelope.release) * rate));
        double phase = 0;
        for (size_t i = 0; i < count; ++i) {
            size_t at = first + i;
            if (at >= total) {
                if (!wrap) break;
                at %= total;
            }
            double t = static_cast<double>(i) / rate;
            double level = v.envelope.Level(t, n.gate);
            double progress = std::min(t / n.gate, 1.0);
            double f =
                v.sweep == 0 ? n.frequency : n.frequency * std::pow(2.0, v.sweep * progress / 12.0);
            phase += f / rate;
            bool wrapped = phase >= 1.0;
            phase -= std::floor(phase);
            mix[at] += Oscillator(v.wave, phase, v.duty, held, noise, wrapped) * level * v.volume;
        }
    }
}

}  // namespace

std::optional<ClipPlan> PlanClip(const Json& doc, const std::string& file, Problems& problems) {
    Reader r(file, problems);
    if (!r.Object(doc, "", {"sampleRate", "sampleFormat", "volume", "length", "tones", "tracker"}))
        return std::nullopt;

    int rate = AudioClip::RATE_LOW;
    if (auto it = doc.find("sampleRate"); it != doc.end()) {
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
    auto length = r.Positive(doc, "length", "", 0.0, MAX_CLIP_SECONDS, " s");
    if (!doc.contains("tones") && !doc.contains("tracker"))
        r.Problem("", "a clip needs \"tones\" or a \"tracker\"");

    Score score;
    ReadTones(r, doc, rate, score);
    ReadTracker(r, doc, rate, score);
    if (r.Failed()) return std::nullopt;

    double natural = score.patternSeconds, work = 0;
    for (const Voice& v : score.voices)
        for (const Note& n : v.notes) {
            natural = std::max(natural, n.start + n.gate + v.envelope.release);
            work += (n.gate + v.envelope.release) * rate;
        }
    double seconds = natural;
    if (length.value_or(0) > 0)
        seconds = *length;
    else if (score.loop)
        seconds = score.patternSeconds;
    if (seconds > MAX_CLIP_SECONDS) {
        r.Problem("", "the clip would last " + Reader::Format(seconds) + " s, longer than the " +
                          Reader::Format(MAX_CLIP_SECONDS) + " s a clip may last");
        return std::nullopt;
    }
    if (work > MAX_RENDER_SAMPLES) {
        r.Problem("", "too many or too long notes to synthesise");
        return std::nullopt;
    }
    auto samples = static_cast<size_t>(std::llround(seconds * rate));
    if (samples == 0) {
        r.Problem("", "the clip holds no samples");
        return std::nullopt;
    }

    auto render = [score = std::move(score), rate, samples, volume] {
        std::vector<double> mix(samples, 0.0);
        for (const Voice& v : score.voices) Render(v, rate, score.loop, mix);
        std::vector<float> out(samples);
        for (size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(mix[i] * volume);
        return out;
    };
    return ClipPlan{rate, format, samples, std::move(render)};
}

std::shared_ptr<AudioClip> SynthesizeClip(const Json& doc, const std::string& name,
                                          const std::string& file, Problems& problems) {
    auto plan = PlanClip(doc, file, problems);
    if (!plan) return nullptr;
    return AudioClip::FromSamples(name, plan->sampleRate, plan->render(), plan->format);
}

}  // namespace eng
