#include "engine/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/synth.hpp"
#include "engine/data/builder.hpp"
#include "engine/resources/content.hpp"

namespace eng {

float AudioClip::SampleAt(size_t index) const {
    if (format == SampleFormat::Pcm16)
        return index < pcm16.size() ? static_cast<float>(pcm16[index]) / 32767.0f : 0.0f;
    return index < pcmFloat.size() ? pcmFloat[index] : 0.0f;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int sampleRate,
                                                  const std::vector<float>& samples,
                                                  SampleFormat format) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->format = format;
    if (format == SampleFormat::Pcm16) {
        clip->pcm16.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            clip->pcm16[i] =
                static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    } else {
        clip->pcmFloat.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            clip->pcmFloat[i] = std::clamp(samples[i], -1.0f, 1.0f);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Silence(std::string name, float seconds, int sampleRate) {
    auto count = static_cast<size_t>(std::llround(static_cast<double>(seconds) * sampleRate));
    return FromSamples(std::move(name), sampleRate, std::vector<float>(count, 0.0f));
}

std::shared_ptr<const AudioClip> AudioClip::LoadAsset(World& world, const std::string& name,
                                                      std::string& error) {
    return world.Get<AudioClipCache>().Load(name, error);
}

std::shared_ptr<const AudioClip> AudioClipCache::Load(const std::string& name, std::string& error) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (auto it = failures_.find(name); it != failures_.end()) {
        error = it->second;
        return nullptr;
    }
    auto fail = [&](std::string why) -> std::shared_ptr<const AudioClip> {
        error = std::move(why);
        failures_[name] = error;
        return nullptr;
    };
    std::string rel = "audio/" + name + ".json";
    if (name.empty() || !ContentStore::IsSafeRelative(rel))
        return fail("\"" + name + "\" is not a sound clip name");
    std::string refused;
    auto text = world_.content.Read(rel, refused);
    if (!text)
        return fail(refused.empty() ? "no sound clip named \"" + name + "\" (" + rel + ")"
                                    : refused);
    Problems problems;
    std::shared_ptr<AudioClip> clip;
    if (auto doc = ParseJson(*text, rel, problems))
        clip = SynthesizeClip(*doc, name, rel, problems);
    if (!clip) {
        std::string report;
        for (const auto& p : problems.List()) report += (report.empty() ? "" : "; ") + p.ToString();
        return fail(report);
    }
    cache_[name] = clip;
    return clip;
}

}  // namespace eng
