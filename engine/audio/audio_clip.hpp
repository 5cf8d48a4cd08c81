// AudioClip: a sound as mono PCM samples (16-bit or float, 22.05 or 44.1 kHz). Clips are
// synthesised at load time from the parameters in content/audio/<name>.json (see
// synth.hpp for the format) and shared: every AssetRef<AudioClip> naming the same clip
// in one world holds the same samples.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/asset_ref.hpp"
#include "engine/data/problems.hpp"
#include "engine/loop/world.hpp"

namespace eng {

enum class SampleFormat { Pcm16, Float };

class AudioClip {
public:
    static constexpr int RATE_LOW = 22050;
    static constexpr int RATE_HIGH = 44100;

    std::string name;
    int sampleRate = RATE_LOW;
    SampleFormat format = SampleFormat::Pcm16;
    std::vector<int16_t> pcm16;   // when format is Pcm16
    std::vector<float> pcmFloat;  // when format is Float

    size_t SampleCount() const {
        return format == SampleFormat::Pcm16 ? pcm16.size() : pcmFloat.size();
    }
    // Length in seconds.
    float Length() const {
        return static_cast<float>(static_cast<double>(SampleCount()) / sampleRate);
    }
    // One sample in [-1, 1]; 0 past the end.
    float SampleAt(size_t index) const;

    // A clip from ready samples (tools and tests); samples are clamped to [-1, 1].
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate,
                                                  const std::vector<float>& samples,
                                                  SampleFormat format = SampleFormat::Pcm16);
    // A silent clip of `seconds` (tests of timing that need no sound).
    static std::shared_ptr<AudioClip> Silence(std::string name, float seconds,
                                              int sampleRate = RATE_LOW);

    // Loads content/audio/<name>.json through the world's clip cache. Nothing, with
    // `error` saying what is wrong (`file: json/path: message`), when the name is not
    // a plain clip name, the file is missing or its parameters are broken.
    static std::shared_ptr<const AudioClip> LoadAsset(World& world, const std::string& name,
                                                      std::string& error);
};

// The clips of one world, loaded once by name. A failed load is remembered too, so a
// broken file is parsed and reported once.
class AudioClipCache : public Service {
public:
    explicit AudioClipCache(World& world) : world_(world) {}
    std::shared_ptr<const AudioClip> Load(const std::string& name, std::string& error);
    void Clear() {
        cache_.clear();
        failures_.clear();
    }

private:
    World& world_;
    std::map<std::string, std::shared_ptr<const AudioClip>> cache_;
    std::map<std::string, std::string> failures_;
};

}  // namespace eng
