// The OpenAL backend, heard through OpenAL Soft's wave-file output instead of a sound
// card: what the device mixed is read back from the file.
#if defined(ERADASH_HAS_DESKTOP)
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/audio/audio.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/platform/sdl/openal_audio.hpp"

namespace {

// The zeros stand until a format chunk is read, so a rate of 0 tells the caller that the file was
// absent or held no format. One frame is `channels` consecutive samples.
struct Mix {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

// Reads the float or 16-bit PCM that the wave output writes.
Mix ReadWave(const std::string& path) {
    // A file that cannot be opened leaves the buffer empty; the loop below then never runs and the
    // mix comes back empty.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mix mix;
    int bits = 0;
    auto u16 = [&](size_t at) {
        // Bytes are little-endian. Going through uint8_t keeps a byte such as 0xFF at 255, where a
        // signed char would give -1 and spoil the sum.
        return static_cast<int>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    };
    // Chunks start after the 12 bytes of RIFF header. The condition makes sure that a chunk's
    // 8-byte id and size can be read.
    for (size_t i = 12; i + 8 <= b.size();) {
        std::string id(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + 4));
        uint32_t size = u32(i + 4);
        if (id == "fmt ") {
            // The offsets count from the chunk's id, so 10, 12 and 22 are bytes 2, 4 and 14 of its
            // body.
            mix.channels = u16(i + 10);
            mix.rate = static_cast<int>(u32(i + 12));
            bits = u16(i + 22);
        } else if (id == "data") {
            // The size in the header may be larger than what is in the file, so it is cut to the
            // bytes that follow.
            size = std::min<uint32_t>(size, static_cast<uint32_t>(b.size() - i - 8));
            const char* d = b.data() + i + 8;
            for (uint32_t k = 0; k + bits / 8 <= size; k += static_cast<uint32_t>(bits / 8)) {
                // The depth alone picks the format: 32 bits are read as float, 16 as integer.
                if (bits == 32) {
                    float f;
                    // Copied and not cast, because the position in the byte buffer need not be
                    // aligned for a float.
                    std::memcpy(&f, d + k, 4);
                    mix.samples.push_back(f);
                } else if (bits == 16) {
                    int16_t s;
                    std::memcpy(&s, d + k, 2);
                    mix.samples.push_back(static_cast<float>(s) / 32767.0f);
                }
            }
            break;
        }
        i += 8 + size;
    }
    return mix;
}

float Peak(const Mix& mix, double from, double to) {
    float peak = 0;
    // Time is cut to whole frames before multiplying by the channels, so a window starts on the
    // first channel: 0.01 s of stereo at 44100 Hz is 441 frames, 882 samples.
    auto a = static_cast<size_t>(from * mix.rate) * static_cast<size_t>(mix.channels);
    auto z = std::min(mix.samples.size(),
                      static_cast<size_t>(to * mix.rate) * static_cast<size_t>(mix.channels));
    for (size_t i = a; i < z; ++i) peak = std::max(peak, std::fabs(mix.samples[i]));
    return peak;
}

// Sleeps through real time because the device mixes by the clock, not by the world's frames, while
// each frame lets the source keep playing.
void RunFor(eng::World& world, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        world.Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

}  // namespace

TEST(OpenAlAudio, ALoopStreamsWithoutGapsAndStopsWhenToldTo) {
    std::string dir = ::testing::TempDir();
    std::string wav = dir + "eradash_openal_test.wav", conf = dir + "eradash_openal_test.conf";
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // OpenAL Soft looks for them.
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << wav << "\n";
    // Must come before the backend is created, since the library reads its configuration when it
    // starts up.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    {
        // The world, which owns the backend, ends with this block, before the wave file is read.
        eng::World world;
        eng::RegisterAudioTypes();
        auto backend = eng::CreateOpenAlBackend();
        ASSERT_TRUE(backend) << "OpenAL Soft's wave output did not open";
        world.Get<eng::Audio>().SetBackend(std::move(backend));

        // 0.1 s of a 441 Hz square wave: a loop of it must not stutter at the seams or
        // when the buffer queue is refilled.
        std::vector<float> square(2205);
        // The sign flips every 25 samples, so a period is 50 samples, 22050 / 50 = 441 Hz. The
        // level is 0.5 throughout, so any quiet window is a gap.
        for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 25) % 2 ? 0.5f : -0.5f;
        auto* source = world.CreateObject("Speaker")->AddComponent<eng::AudioSource>();
        source->SetClip(eng::AudioClip::FromSamples("square", 22050, square));
        source->loop = true;
        source->Play();
        RunFor(world, 0.8);
        source->Stop();
        // Leaves time for sound already on its way to the device to run out before the last 0.2 s,
        // which must be silent.
        RunFor(world, 0.4);
    }
    Mix mix = ReadWave(wav);
    ASSERT_GT(mix.rate, 0);
    ASSERT_FALSE(mix.samples.empty());
    double start = -1;
    // The file may begin with silence, so times are measured from the first loud sample.
    for (size_t i = 0; i < mix.samples.size(); ++i)
        if (std::fabs(mix.samples[i]) > 0.1f) {
            start = static_cast<double>(i / static_cast<size_t>(mix.channels)) / mix.rate;
            break;
        }
    ASSERT_GE(start, 0) << "nothing was heard";
    // Each 10 ms window holds over four periods of the wave. The 0.6 s checked stay within the 0.8
    // s played.
    for (double t = start; t < start + 0.6; t += 0.01)
        EXPECT_GT(Peak(mix, t, t + 0.01), 0.2f) << "a gap in the loop at " << (t - start) << " s";
    double length =
        static_cast<double>(mix.samples.size() / static_cast<size_t>(mix.channels)) / mix.rate;
    EXPECT_LT(Peak(mix, length - 0.2, length), 0.01f) << "still sounding after Stop";
}

#endif
