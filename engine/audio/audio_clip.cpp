#include "engine/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/audio/synth.hpp"
#include "engine/data/builder.hpp"
#include "engine/resources/content.hpp"

namespace eng {

float AudioClip::SampleAt(size_t index) const {
    Synthesise();
    if (format == SampleFormat::Pcm16)
        return index < pcm16.size() ? static_cast<float>(pcm16[index]) / 32767.0f : 0.0f;
    return index < pcmFloat.size() ? pcmFloat[index] : 0.0f;
}

void AudioClip::Fill(const std::vector<float>& samples) {
    if (format == SampleFormat::Pcm16) {
        pcm16.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm16[i] =
                static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    } else {
        pcmFloat.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            pcmFloat[i] = std::clamp(samples[i], -1.0f, 1.0f);
    }
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int sampleRate,
                                                  const std::vector<float>& samples,
                                                  SampleFormat format) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->format = format;
    clip->Fill(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Deferred(std::string name, int sampleRate,
                                               SampleFormat format, size_t count,
                                               std::function<std::vector<float>()> render) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->format = format;
    clip->deferred_ = std::make_shared<Pending>();
    clip->deferred_->count = count;
    clip->deferred_->render = std::move(render);
    return clip;
}

void AudioClip::Synthesise() const {
    Pending* p = deferred_.get();
    if (!p || p->done.load(std::memory_order_acquire)) return;
    std::call_once(p->once, [this, p] {
        std::vector<float> samples = p->render();
        // The length was promised at load; a clip never changes length under a player.
        samples.resize(p->count, 0.0f);
        // Every clip is made by make_shared as a non-const object, so filling it through
        // a const handle is sound; call_once orders the writes before every reader.
        const_cast<AudioClip*>(this)->Fill(samples);
        p->render = nullptr;  // the score is no longer needed
        p->done.store(true, std::memory_order_release);
    });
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
    if (world_.content.Stale(generation_)) Clear();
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
    std::optional<ClipPlan> plan;
    if (auto doc = ParseJson(*text, rel, problems)) plan = PlanClip(*doc, rel, problems);
    if (!plan) {
        std::string report;
        for (const auto& p : problems.List()) report += (report.empty() ? "" : "; ") + p.ToString();
        return fail(report);
    }
    std::shared_ptr<const AudioClip> clip = AudioClip::Deferred(
        name, plan->sampleRate, plan->format, plan->samples, std::move(plan->render));
    cache_[name] = clip;
    Queue(clip);
    return clip;
}

// --- the background worker ---------------------------------------------------------------

AudioClipCache::~AudioClipCache() { StopWorker(); }

void AudioClipCache::SynthesiseInBackground(bool on) {
    if (on == background_) return;
    if (!on) {
        StopWorker();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        background_ = true;
        stop_ = false;
        for (const auto& [name, clip] : cache_)
            if (!clip->Synthesised()) queue_.push_back(clip);
    }
    worker_ = std::thread([this] { Work(); });
}

void AudioClipCache::Queue(std::shared_ptr<const AudioClip> clip) {
    if (!background_) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(clip));
    }
    wake_.notify_one();
}

void AudioClipCache::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        std::shared_ptr<const AudioClip> clip = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            clip->Synthesise();
        } catch (const std::exception&) {
            // Out of memory: the thread that next reads the clip tries again and reports.
        }
        clip.reset();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

void AudioClipCache::WaitForBackground() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !background_ || (queue_.empty() && !busy_); });
}

void AudioClipCache::StopWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        background_ = false;
        queue_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    if (worker_.joinable()) worker_.join();
}

}  // namespace eng
