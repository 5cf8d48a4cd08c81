/*
 * Makes sound clips and their samples. A clip is filled at once or deferred, in which case it
 * holds a start function and renders when first read, step by step, or on the cache's worker
 * thread. AudioClipCache turns a name into a deferred clip and remembers both clips and failures.
 * Threads share a deferred clip through its mutex and `done` flag: the one holding the lock
 * renders, and the samples may be read without the lock once `done` is set.
 */
#include "engine/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/audio/synth.hpp"
#include "engine/audio/synth_voice.hpp"
#include "engine/data/builder.hpp"
#include "engine/resources/content.hpp"

namespace eng {

float AudioClip::SampleAt(size_t index) const {
    // Must come before the size checks, as a deferred clip has no samples until then. An index
    // past the end reads as silence.
    Synthesise();
    if (format == SampleFormat::Pcm16)
        return index < pcm16.size() ? static_cast<float>(pcm16[index]) / 32767.0f : 0.0f;
    return index < pcmFloat.size() ? pcmFloat[index] : 0.0f;
}

void AudioClip::Fill(const std::vector<float>& samples) { FillUpTo(samples, samples.size()); }

// Appends from where the stored samples stop and returns true once all are in. With 10 samples, 4
// stored and end 7, it adds samples 4 to 6 and returns false. Repeated calls must pass the same
// samples.
bool AudioClip::FillUpTo(const std::vector<float>& samples, size_t end) {
    end = std::min(end, samples.size());
    if (format == SampleFormat::Pcm16) {
        pcm16.reserve(samples.size());
        for (size_t i = pcm16.size(); i < end; ++i)
            pcm16.push_back(
                static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)));
        return pcm16.size() == samples.size();
    }
    pcmFloat.reserve(samples.size());
    for (size_t i = pcmFloat.size(); i < end; ++i)
        pcmFloat.push_back(std::clamp(samples[i], -1.0f, 1.0f));
    return pcmFloat.size() == samples.size();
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
                                               RenderStart start) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->format = format;
    clip->deferred_ = std::make_shared<Pending>();
    clip->deferred_->count = count;
    clip->deferred_->start = std::move(start);
    return clip;
}

// Blocks until the samples exist. If another thread is rendering, this one waits for the lock and
// then finds `done` set.
void AudioClip::Synthesise() const {
    Pending* p = deferred_.get();
    if (!p || p->done.load(std::memory_order_acquire)) return;
    std::lock_guard lock(p->mutex);
    Continue(*p, SIZE_MAX);
}

// Does a bounded share of the work and returns true when the clip is ready. It does not wait for a
// thread that holds the lock; false means call again.
bool AudioClip::SynthesiseSome(size_t work) const {
    Pending* p = deferred_.get();
    if (!p || p->done.load(std::memory_order_acquire)) return true;
    std::unique_lock lock(p->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    return Continue(*p, work);
}

// Needs the mutex held. The work passes through three states: `render` set while rendering,
// `rendered` while `made` waits to be stored, and `done` at the end. A work of SIZE_MAX runs
// through them all in one call.
bool AudioClip::Continue(Pending& p, size_t work) const {
    if (p.done.load(std::memory_order_relaxed)) return true;
    try {
        // After Take, `render` is null again; `rendered` is what stops a second start.
        if (!p.render && !p.rendered) p.render = p.start();
        do {
            if (p.render) {
                // In a do-while, continue jumps to the condition: a bounded call leaves the loop
                // and returns false, an unbounded one goes round again.
                if (!p.render->Step(work)) continue;
                p.made = p.render->Take();
                p.render.reset();
                p.rendered = true;
                // The length was promised at load; a clip never changes length under a
                // player.
                p.made.resize(p.count, 0.0f);
                if (work != SIZE_MAX) return false;  // storing them is the next step's
            }
            // Every clip is made by make_shared as a non-const object, so filling it through
            // a const handle is sound; the lock and the release below order the writes
            // before every reader.
            auto* self = const_cast<AudioClip*>(this);
            size_t stored = format == SampleFormat::Pcm16 ? pcm16.size() : pcmFloat.size();
            if (!self->FillUpTo(p.made, synth::StretchEnd(stored, work, p.made.size()))) continue;
            p.made = {};
            p.start = nullptr;  // the score is no longer needed
            // Pairs with the acquire loads above: a thread that sees true also sees every stored
            // sample.
            p.done.store(true, std::memory_order_release);
            return true;
        } while (work == SIZE_MAX);
    } catch (...) {
        // Out of memory half-way: the next try starts afresh.
        p.render.reset();
        p.rendered = false;
        p.made = {};
        const_cast<AudioClip*>(this)->pcm16.clear();
        const_cast<AudioClip*>(this)->pcmFloat.clear();
        throw;
    }
    return false;
}

std::shared_ptr<AudioClip> AudioClip::Silence(std::string name, float seconds, int sampleRate) {
    // Rounds to the nearest sample: 0.5 s at 44100 Hz gives 22050.
    auto count = static_cast<size_t>(std::llround(static_cast<double>(seconds) * sampleRate));
    return FromSamples(std::move(name), sampleRate, std::vector<float>(count, 0.0f));
}

std::shared_ptr<const AudioClip> AudioClip::LoadAsset(World& world, const std::string& name,
                                                      std::string& error) {
    return world.Get<AudioClipCache>().Load(name, error);
}

// Returns a clip whose samples need not exist yet, though its rate, format and sample count are
// set. A bad name, file or plan fails here, not at playback.
std::shared_ptr<const AudioClip> AudioClipCache::Load(const std::string& name, std::string& error) {
    if (world_.content.Stale(generation_)) Clear();
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    // A failed name gives the same error again without another read.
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
    // The name becomes part of a file path, so it is checked before any read.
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
        name, plan->sampleRate, plan->format, plan->samples, std::move(plan->start));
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
        // Left true by an earlier StopWorker, it would make the new worker quit at once.
        stop_ = false;
        for (const auto& [name, clip] : cache_)
            if (!clip->Synthesised()) queue_.push_back(clip);
    }
    worker_ = std::thread([this] { Work(); });
}

void AudioClipCache::Queue(std::shared_ptr<const AudioClip> clip) {
    // With no worker, the clip is rendered by whoever first reads it.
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
        // The condition also covers clips queued before the wait began and wake-ups without cause.
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        std::shared_ptr<const AudioClip> clip = std::move(queue_.front());
        queue_.pop_front();
        // Set under the lock, because the queue may already be empty while its last clip is still
        // rendering; WaitForBackground needs both facts.
        busy_ = true;
        // Rendering outside the lock lets Queue add clips meanwhile.
        lock.unlock();
        try {
            clip->Synthesise();
        } catch (const std::exception&) {
            // Out of memory: the thread that next reads the clip tries again and reports.
        }
        // If this is the last reference, the samples are freed before the lock is taken again.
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
    // Also returns when the worker is off, whatever is still unrendered.
    idle_.wait(lock, [this] { return !background_ || (queue_.empty() && !busy_); });
}

// Drops the queued clips, but a clip already being rendered is finished first, since the worker
// looks at `stop_` only between clips.
void AudioClipCache::StopWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        background_ = false;
        queue_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    // The lock must be released by now: the worker needs it to leave its loop, and joining while
    // holding it would hang.
    if (worker_.joinable()) worker_.join();
}

}  // namespace eng
