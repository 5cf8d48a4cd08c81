#include "engine/audio/synth_voice.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng::synth {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 2 * PI;
// The filter's cutoff is worked out again this often (in samples) while the envelope
// moves it: often enough to be smooth, rarely enough to cost nothing.
constexpr size_t FILTER_STEP = 16;
// The same for the pitch of a sweep or vibrato (under a millisecond: no audible steps).
constexpr size_t BEND_STEP = 8;
// An echo stops repeating once its repeats are this quiet.
constexpr double ECHO_FLOOR = 0.01;
constexpr int MAX_ECHOES = 32;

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

// Smooths the jump of a saw or square over the sample it falls in, so high notes do not
// fold back as out-of-tune whistles (polynomial band-limited step).
double Blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// One wave, fixed at compile time so the sample loop holds no switch.
template <Wave W>
class Oscillator {
public:
    explicit Oscillator(double duty) : duty_(duty) {}

    // The next sample at `frequency`; `noise` and `held` are the voice's noise state.
    double Next(double frequency, int rate, NoiseSource& noise, double& held) {
        const double step = frequency / rate;
        const double dt = std::min(step, 0.5);  // the width of the smoothed jump
        const double p = phase_;
        phase_ += step;
        const bool wrapped = phase_ >= 1.0;
        if (wrapped) phase_ -= std::floor(phase_);
        if constexpr (W == Wave::Sine) {
            return std::sin(TWO_PI * p);
        } else if constexpr (W == Wave::Square) {
            double q = p + 1.0 - duty_;
            if (q >= 1.0) q -= 1.0;
            // Less the pulse's mean (2 duty - 1), so a narrow pulse does not push the
            // whole mix off centre.
            return (p < duty_ ? 1.0 : -1.0) + Blep(p, dt) - Blep(q, dt) - (2.0 * duty_ - 1.0);
        } else if constexpr (W == Wave::Triangle) {
            return 1.0 - 4.0 * std::fabs(p - 0.5);
        } else if constexpr (W == Wave::Saw) {
            return 2.0 * p - 1.0 - Blep(p, dt);
        } else {
            if (wrapped) held = noise.Next();
            return held;
        }
    }

private:
    double duty_;
    double phase_ = 0;
};

// A state-variable filter (trapezoidal form): stable for any cutoff below half the rate
// and any resonance, and cheap to retune while a note plays.
class StateVariableFilter {
public:
    StateVariableFilter(FilterType type, double resonance) : type_(type), k_(1.0 / resonance) {}

    void Tune(double cutoff, int rate) {
        cutoff = std::clamp(cutoff, 20.0, 0.45 * rate);
        double g = std::tan(PI * cutoff / rate);
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    double Process(double v0) {
        double v3 = v0 - ic2_;
        double v1 = a1_ * ic1_ + a2_ * v3;
        double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        switch (type_) {
            case FilterType::Lowpass:
                return v2;
            case FilterType::Highpass:
                return v0 - k_ * v1 - v2;
            case FilterType::Bandpass:
                return k_ * v1;  // a peak of 1 at the cutoff, whatever the resonance
            case FilterType::None:
                break;
        }
        return v0;
    }

private:
    FilterType type_;
    double k_;
    double a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

template <Wave W>
void RenderNote(const Voice& v, const Note& n, int rate, bool wrap, NoiseSource& noise,
                double& held, std::vector<double>& out) {
    const size_t total = out.size();
    auto first = static_cast<size_t>(std::llround(n.start * rate));
    if (total == 0 || (first >= total && !wrap)) return;
    auto count = static_cast<size_t>(std::ceil((n.gate + v.envelope.release) * rate));
    const bool doubled = v.detune != 0 && W != Wave::Noise;
    const double spread = doubled ? std::exp2(v.detune / 2400.0) : 1.0;
    const bool bends = v.sweep != 0 || v.vibrato.depth != 0;
    double f = n.frequency;
    Oscillator<W> a(v.duty), b(v.duty);
    const double perSample = 1.0 / rate;
    StateVariableFilter filter(v.filter.type, v.filter.resonance);
    const bool filtered = v.filter.type != FilterType::None;
    if (filtered) filter.Tune(v.filter.cutoff, rate);
    for (size_t i = 0; i < count; ++i) {
        size_t at = first + i;
        if (at >= total) {
            if (!wrap) break;
            at %= total;
        }
        double t = static_cast<double>(i) * perSample;
        double level = v.envelope.Level(t, n.gate);
        if (bends && i % BEND_STEP == 0) {
            double semitones = v.sweep * std::min(t / n.gate, 1.0);
            if (v.vibrato.depth != 0 && t > v.vibrato.delay) {
                double fade = std::min((t - v.vibrato.delay) / 0.15, 1.0);
                semitones += v.vibrato.depth * fade * std::sin(TWO_PI * v.vibrato.rate * t);
            }
            f = n.frequency * std::exp2(semitones / 12.0);
        }
        double s = doubled ? 0.5 * (a.Next(f / spread, rate, noise, held) +
                                    b.Next(f * spread, rate, noise, held))
                           : a.Next(f, rate, noise, held);
        if (filtered) {
            if (v.filter.envelope != 0 && i % FILTER_STEP == 0)
                filter.Tune(v.filter.cutoff * std::exp2(v.filter.envelope * level), rate);
            s = filter.Process(s);
        }
        out[at] += s * level * v.volume;
    }
}

// One note of `v` added to `out`, whatever its wave.
void RenderNoteOf(const Voice& v, const Note& n, int rate, bool wrap, NoiseSource& noise,
                  double& held, std::vector<double>& out) {
    switch (v.wave) {
        case Wave::Sine:
            return RenderNote<Wave::Sine>(v, n, rate, wrap, noise, held, out);
        case Wave::Square:
            return RenderNote<Wave::Square>(v, n, rate, wrap, noise, held, out);
        case Wave::Triangle:
            return RenderNote<Wave::Triangle>(v, n, rate, wrap, noise, held, out);
        case Wave::Saw:
            return RenderNote<Wave::Saw>(v, n, rate, wrap, noise, held, out);
        case Wave::Noise:
            return RenderNote<Wave::Noise>(v, n, rate, wrap, noise, held, out);
    }
}

size_t NoteSamples(const Voice& v, const Note& n, int rate) {
    return static_cast<size_t>(std::ceil((n.gate + v.envelope.release) * rate));
}

int EchoCount(const Echo& e) {
    if (e.delay <= 0 || e.mix <= 0) return 0;
    int n = 0;
    for (double gain = e.mix; gain > ECHO_FLOOR && n < MAX_ECHOES; gain *= e.feedback) ++n;
    return n;
}

}  // namespace

double Voice::EchoTail() const { return EchoCount(echo) * echo.delay; }

void RenderVoice(const Voice& v, int rate, bool wrap, std::vector<double>& mix) {
    VoiceRender render(v, rate, wrap, mix);
    while (!render.Step(SIZE_MAX)) {
    }
}

VoiceRender::VoiceRender(const Voice& v, int rate, bool wrap, std::vector<double>& mix)
    : v_(v), rate_(rate), wrap_(wrap), mix_(mix), echoes_(EchoCount(v.echo)), gain_(v.echo.mix) {
    NoiseSource noise{v.seed};
    held_ = noise.Next();
    noise_ = noise.state;
    if (echoes_ > 0) {
        dry_.reserve(mix.size());  // zeroed a stretch per step: a song's is megabytes
        stage_ = Stage::Clear;
    }
}

// Grows `buffer` with zeros towards `size`, about `work` of them; true once it is there.
bool GrowZeroed(std::vector<double>& buffer, size_t size, size_t work) {
    buffer.resize(StretchEnd(buffer.size(), work, size), 0.0);
    return buffer.size() == size;
}

bool VoiceRender::Step(size_t work) {
    switch (stage_) {
        case Stage::Clear:
            if (GrowZeroed(dry_, mix_.size(), work)) stage_ = Stage::Notes;
            break;
        case Stage::Notes:
            if (StepNotes(work)) stage_ = echoes_ > 0 ? Stage::Dry : Stage::Done;
            break;
        case Stage::Dry:
            if (StepDry(work)) stage_ = Stage::Echoes;
            break;
        case Stage::Echoes:
            if (StepEchoes(work)) stage_ = Stage::Done;
            break;
        case Stage::Done:
            break;
    }
    return stage_ == Stage::Done;
}

bool VoiceRender::StepNotes(size_t work) {
    std::vector<double>& out = echoes_ > 0 ? dry_ : mix_;
    NoiseSource noise{noise_};
    size_t done = 0;
    while (note_ < v_.notes.size() && (done == 0 || done < work)) {
        const Note& n = v_.notes[note_++];
        RenderNoteOf(v_, n, rate_, wrap_, noise, held_, out);
        done += std::max<size_t>(NoteSamples(v_, n, rate_), 1);
    }
    noise_ = noise.state;
    return note_ == v_.notes.size();
}

bool VoiceRender::StepDry(size_t work) {
    const size_t end = StretchEnd(at_, work, mix_.size());
    for (; at_ < end; ++at_) mix_[at_] += dry_[at_];
    if (at_ < mix_.size()) return false;
    at_ = 0;
    return true;
}

// The k-th repeat of the dry voice, `gain` loud, a stretch of it per step; the repeats
// are added in order, each whole before the next.
bool VoiceRender::StepEchoes(size_t work) {
    const size_t total = mix_.size();
    auto shift = static_cast<size_t>(std::llround(echo_ * v_.echo.delay * rate_));
    const size_t end = StretchEnd(at_, work, total);
    bool whole = false;
    for (; at_ < end; ++at_) {
        size_t at = at_ + shift;
        if (at >= total) {
            if (!wrap_) {
                whole = true;
                break;
            }
            at %= total;
        }
        mix_[at] += gain_ * dry_[at_];
    }
    if (!whole && at_ < total) return false;
    at_ = 0;
    gain_ *= v_.echo.feedback;
    return ++echo_ > echoes_;
}

}  // namespace eng::synth
