/*
 * Measures audio clips and writes each as a WAV file and a picture, as a check on synthesised
 * sound. RunSound loads the named clips, or all in the audio folder, and for each one calls
 * MeasureClip, prints a row, then calls WriteWav and WriteClipPicture. The measurements cover
 * level, clipping and how well a clip loops, the last with the music manager's own restart and
 * crossfade times. The picture shows the waveform above a spectrogram, and needs the desktop
 * build.
 */
#include "game/tools/sound_render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"
#include "game/audio/music_manager.hpp"

#if ERADASH_HAS_DESKTOP
#include <stb/stb_image_write.h>
#endif

namespace fs = std::filesystem;

namespace Game {

namespace {

// Gives floats whatever the clip's own format, so the measuring and drawing code needs one case
// only.
std::vector<float> Samples(const eng::AudioClip& clip) {
    std::vector<float> out(clip.SampleCount());
    for (size_t i = 0; i < out.size(); ++i) out[i] = clip.SampleAt(i);
    return out;
}

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is written as 34 12. Shifting
// makes this independent of the machine's byte order.
void Put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void Put32(std::ofstream& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

#if ERADASH_HAS_DESKTOP
// In-place radix-2 FFT of a power-of-two length.
void Fft(std::vector<std::complex<float>>& a) {
    const size_t n = a.size();
    // Puts the input in bit-reversed order, which the in-place passes below need. j counts along
    // with i but with its bits mirrored: for length 8, index 1 (001) swaps with 4 (100). The test
    // i < j swaps each pair once; without it the second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into ones of length len, doubling until the whole array
    // is one. w turns by one step of the circle per k.
    for (size_t len = 2; len <= n; len <<= 1) {
        float angle = -6.2831853f / static_cast<float>(len);
        std::complex<float> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1, 0);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Dark blue through red and yellow to white, for 0 to 1.
void HeatColour(float t, uint8_t* rgb) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float stops[][3] = {
        {8, 8, 32}, {70, 20, 120}, {200, 40, 60}, {250, 200, 40}, {255, 255, 255}};
    float x = t * 4;
    // At t = 1, x is 4; the cap at 3 then gives f = 1, the last colour, without reading past the
    // table.
    int i = std::min(static_cast<int>(x), 3);
    float f = x - static_cast<float>(i);
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint8_t>(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f);
}
#endif

}  // namespace

// Measures one clip. The synthesis time is taken only if the clip has not been synthesised yet;
// otherwise synthMs keeps its default. Empty clips return early, before the divisions by the
// sample count and the size() - 1 that would wrap round.
ClipMeasure MeasureClip(const eng::AudioClip& clip) {
    ClipMeasure m;
    m.name = clip.name;
    m.seconds = clip.Length();
    if (!clip.Synthesised()) {
        auto start = std::chrono::steady_clock::now();
        clip.Synthesise();
        m.synthMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    m.bytes = clip.SampleCount() * (clip.format == eng::SampleFormat::Pcm16 ? 2 : 4);
    std::vector<float> s = Samples(clip);
    if (s.empty()) return m;
    // Summed in double, since a float would lose small samples against the large total of a long
    // clip.
    double sum = 0, squares = 0;
    for (float x : s) {
        m.peak = std::max(m.peak, std::fabs(x));
        sum += x;
        squares += static_cast<double>(x) * x;
    }
    m.dc = static_cast<float>(sum / static_cast<double>(s.size()));
    m.rms = static_cast<float>(std::sqrt(squares / static_cast<double>(s.size())));

    std::vector<float> steps(s.size() - 1);
    for (size_t i = 0; i + 1 < s.size(); ++i) steps[i] = std::fabs(s[i + 1] - s[i]);
    if (!steps.empty()) {
        // The step that 99.9 % of the steps do not exceed: of 47999 steps, index 47951 in sorted
        // order. nth_element finds it without sorting the rest.
        auto at = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 999 / 1000);
        std::nth_element(steps.begin(), at, steps.end());
        // The floor keeps a silent or constant clip from dividing by zero.
        float typical = std::max(*at, 1e-6f);
        // About 1 means that going from the last sample to the first is no bigger than the clip's
        // own steep steps; 10 is a jump ten times that, likely heard as a click.
        m.wrapJump = std::fabs(s.back() - s.front()) / typical;
    }
    const auto lead = static_cast<size_t>(Audio::MusicManager::RESTART_LEAD * clip.sampleRate);
    const auto fade = static_cast<size_t>(Audio::MusicManager::CROSSFADE * clip.sampleRate);
    // Compares the stretch that begins RESTART_LEAD before the end with the clip's opening, over
    // the length of the crossfade. 0 means the two match sample for sample, and the result is
    // relative to the peak. Clips no longer than the lead, and silent ones, keep the default.
    if (s.size() > lead && m.peak > 0) {
        size_t restart = s.size() - lead;
        float worst = 0;
        for (size_t k = 0; k < fade && restart + k < s.size(); ++k)
            worst = std::max(worst, std::fabs(s[restart + k] - s[k]));
        m.restartMismatch = worst / m.peak;
    }
    return m;
}

// Writes mono 16-bit PCM with a 44-byte header. Pcm16 clips are written straight from their own
// data; only float clips are converted into a copy.
bool WriteWav(const std::string& path, const eng::AudioClip& clip, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    const auto& pcm = clip.Pcm16();
    std::vector<int16_t> converted;
    const std::vector<int16_t>* data = &pcm;
    if (clip.format == eng::SampleFormat::Float) {
        converted.resize(clip.SampleCount());
        // 1.0 becomes 32767 and -1.0 becomes -32767.
        for (size_t i = 0; i < converted.size(); ++i)
            converted[i] = static_cast<int16_t>(std::lround(clip.SampleAt(i) * 32767.0f));
        data = &converted;
    }
    auto bytes = static_cast<uint32_t>(data->size() * 2);
    auto rate = static_cast<uint32_t>(clip.sampleRate);
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 for the format chunk, 8
    // for the data header, then the samples.
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, rate);
    // Bytes per second, at 2 bytes a sample: a rate of 44100 gives 88200. The next two fields are
    // the bytes per sample frame and the bits per sample.
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    for (int16_t v : *data) Put16(out, static_cast<uint16_t>(v));
    // Closing flushes the buffer, so a full disk shows up in the check below instead of going
    // unnoticed.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteClipPicture(const std::string& path, const eng::AudioClip& clip, std::string& error) {
#if ERADASH_HAS_DESKTOP
    constexpr int W = 1200, WAVE_H = 200, SPEC_H = 256, H = WAVE_H + SPEC_H;
    constexpr size_t FFT_SIZE = 2048;
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3, 0);
    auto pixel = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * W + x) * 3]; };
    std::vector<float> s = Samples(clip);
    if (s.empty()) {
        error = clip.name + " holds no samples";
        return false;
    }
    // Samples per picture column, kept as a fraction so that rounding does not add up across the
    // width.
    const double perColumn = static_cast<double>(s.size()) / W;
    for (int x = 0; x < W; ++x) {
        auto from = static_cast<size_t>(x * perColumn);
        // Takes at least one sample, so a clip with fewer samples than columns still fills each
        // one: with 600 samples, columns 0 and 1 both show sample 0.
        auto to = std::max(from + 1, static_cast<size_t>((x + 1) * perColumn));
        // Starts inside out, so the first sample sets both ends.
        float lo = 1, hi = -1;
        bool clipped = false;
        for (size_t i = from; i < std::min(to, s.size()); ++i) {
            lo = std::min(lo, s[i]);
            hi = std::max(hi, s[i]);
            clipped = clipped || std::fabs(s[i]) >= 0.999f;
        }
        // Maps 1 to row 0, 0 to row 99 and -1 to row 199.
        auto row = [](float v) { return static_cast<int>((1.0f - v) * 0.5f * (WAVE_H - 1)); };
        for (int y = 0; y < WAVE_H; ++y) {
            uint8_t* p = pixel(x, y);
            bool in = y >= row(hi) && y <= row(lo);
            bool axis = y == WAVE_H / 2;
            // Red where the column clips, else green for the wave, grey for the axis, and dark for
            // the background.
            p[0] = clipped && in ? 255 : in ? 120 : axis ? 60 : 16;
            p[1] = clipped && in ? 40 : in ? 220 : axis ? 60 : 16;
            p[2] = clipped && in ? 40 : in ? 160 : axis ? 60 : 24;
        }
    }
    std::vector<std::complex<float>> frame(FFT_SIZE);
    for (int x = 0; x < W; ++x) {
        auto centre = static_cast<size_t>((x + 0.5) * perColumn);
        for (size_t k = 0; k < FFT_SIZE; ++k) {
            // The frame is centred on the column: sample i - 1024 is read, and i is compared first
            // because an unsigned subtraction would wrap. Places before the start or after the end
            // count as silence.
            size_t i = centre + k;
            // A Hann window: it fades to 0 at both ends of the frame, so cutting the sound there
            // does not smear energy over the whole spectrum.
            float window = 0.5f - 0.5f * std::cos(6.2831853f * static_cast<float>(k) /
                                                  static_cast<float>(FFT_SIZE - 1));
            frame[k] = {i >= FFT_SIZE / 2 && i - FFT_SIZE / 2 < s.size()
                            ? s[i - FFT_SIZE / 2] * window
                            : 0.0f,
                        0.0f};
        }
        Fft(frame);
        for (int y = 0; y < SPEC_H; ++y) {
            // Pitch is heard by octaves: 40 Hz at the bottom to half the rate at the top,
            // evenly spaced in octaves.
            double top = clip.sampleRate / 2.0, bottom = 40.0;
            double hz =
                bottom * std::pow(top / bottom, static_cast<double>(SPEC_H - 1 - y) / (SPEC_H - 1));
            // 1000 Hz at a rate of 48000 falls in bin 42. The cap stays in the lower half, as the
            // upper half mirrors it for real input.
            auto bin =
                std::min(static_cast<size_t>(hz * FFT_SIZE / clip.sampleRate), FFT_SIZE / 2 - 1);
            // A full-scale sine under this window peaks at about a quarter of the frame size, so
            // the division brings it to 1, or 0 dB.
            float level = std::abs(frame[bin]) / (FFT_SIZE / 4.0f);
            float db = 20.0f * std::log10(std::max(level, 1e-6f));
            // -90 dB and below gets the darkest colour, -45 dB the middle one and 0 dB white.
            HeatColour((db + 90.0f) / 90.0f, pixel(x, WAVE_H + y));
        }
    }
    if (!stbi_write_png(path.c_str(), W, H, 3, rgb.data(), W * 3)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
#else
    (void)clip;
    error = "pictures need the desktop build (no PNG writer here): " + path + " not written";
    return false;
#endif
}

// Returns 0 when all went well and 1 otherwise. Failing to list the clips or make the folder ends
// the run; a failure in one clip is printed and the rest still go on.
int RunSound(const std::vector<std::string>& names, const std::string& outDir) {
    eng::World world;
    const std::string root = eng::ContentStore::DefaultRoot();
    world.content.SetRoots({root});
    std::vector<std::string> clips = names;
    if (clips.empty()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(root) / "audio", ec))
            if (e.path().extension() == ".json") clips.push_back(e.path().stem().string());
        if (ec) {
            std::fprintf(stderr, "eradash: cannot list %s/audio: %s\n", root.c_str(),
                         ec.message().c_str());
            return 1;
        }
        // A directory is listed in no fixed order; sorting keeps the table the same from run to
        // run.
        std::sort(clips.begin(), clips.end());
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "eradash: cannot make %s: %s\n", outDir.c_str(), ec.message().c_str());
        return 1;
    }
    int code = 0;
    std::printf("%-18s %7s %9s %9s %6s %7s %6s %9s %8s\n", "clip", "seconds", "synth ms", "memory",
                "peak", "dc", "rms", "restart", "wrap");
    for (const auto& name : clips) {
        std::string error;
        auto clip = eng::AudioClip::LoadAsset(world, name, error);
        if (!clip) {
            std::fprintf(stderr, "eradash: %s\n", error.c_str());
            code = 1;
            continue;
        }
        ClipMeasure m = MeasureClip(*clip);
        std::printf("%-18s %7.2f %9.1f %7.0fKB %6.3f %7.4f %6.3f %9.4f %8.2f\n", name.c_str(),
                    m.seconds, m.synthMs, static_cast<double>(m.bytes) / 1024.0,
                    static_cast<double>(m.peak), static_cast<double>(m.dc),
                    static_cast<double>(m.rms), static_cast<double>(m.restartMismatch),
                    static_cast<double>(m.wrapJump));
        // Clipping makes the exit code 1, but the files are still written so that the clip can be
        // looked at.
        if (m.peak >= 0.999f) {
            std::fprintf(stderr, "eradash: %s clips (peak %.3f)\n", name.c_str(),
                         static_cast<double>(m.peak));
            code = 1;
        }
        std::string base = (fs::path(outDir) / name).string();
        // The picture is tried only once the WAV is written, so `error` belongs to the step that
        // failed.
        if (!WriteWav(base + ".wav", *clip, error) ||
            !WriteClipPicture(base + ".png", *clip, error)) {
            std::fprintf(stderr, "eradash: %s\n", error.c_str());
            code = 1;
        }
    }
    return code;
}

}  // namespace Game
