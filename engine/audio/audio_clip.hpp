// AudioClip: a sound as mono PCM samples (16-bit or float, 22.05 or 44.1 kHz). Clips are
// made from the parameters in content/audio/<name>.json (see synth.hpp for the format)
// and shared: every AssetRef<AudioClip> naming the same clip in one world holds the same
// samples.
//
// Loading a clip checks its file whole (a broken clip is still a problem of the scene
// that names it) and knows its length, but synthesises nothing: the samples are made
// the first time something reads them (Pcm16, PcmFloat, SampleAt, Synthesise), once,
// whichever thread asks first. A headless run that only starts sounds never pays for
// them; the desktop has them made on a worker thread as the clips load, so that the
// first coin does not wait for its sound (AudioClipCache::SynthesiseInBackground); the
// web, which has one thread, makes them a slice at a time between frames
// (SynthesiseSome), with the same samples.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/asset_ref.hpp"
#include "engine/data/problems.hpp"
#include "engine/loop/world.hpp"

namespace eng {

enum class SampleFormat { Pcm16, Float };

// A synthesis that can be run a piece at a time.
class ClipRender {
public:
    virtual ~ClipRender() = default;
    // Does about `work` samples' worth more (at least some); true once every sample is made.
    virtual bool Step(size_t work) = 0;
    // The samples, once Step has said they are all made.
    virtual std::vector<float> Take() = 0;
};

class AudioClip {
public:
    static constexpr int RATE_LOW = 22050;
    static constexpr int RATE_HIGH = 44100;

    std::string name;
    int sampleRate = RATE_LOW;
    SampleFormat format = SampleFormat::Pcm16;
    // The samples of a clip made from ready samples. A clip that is synthesised on
    // first use fills them then: read them through Pcm16 and PcmFloat.
    std::vector<int16_t> pcm16;   // when format is Pcm16
    std::vector<float> pcmFloat;  // when format is Float

    // Known without synthesising.
    size_t SampleCount() const {
        if (deferred_) return deferred_->count;
        return format == SampleFormat::Pcm16 ? pcm16.size() : pcmFloat.size();
    }
    // Length in seconds.
    float Length() const {
        return static_cast<float>(static_cast<double>(SampleCount()) / sampleRate);
    }
    // One sample in [-1, 1]; 0 past the end.
    float SampleAt(size_t index) const;
    const std::vector<int16_t>& Pcm16() const {
        Synthesise();
        return pcm16;
    }
    const std::vector<float>& PcmFloat() const {
        Synthesise();
        return pcmFloat;
    }
    // Makes the samples now if they are still to be made; safe from any thread.
    void Synthesise() const;
    // Goes on making them for about `work` samples' worth and returns whether they are
    // all made; false at once when another thread is making them. The samples come out
    // the same as Synthesise's.
    bool SynthesiseSome(size_t work) const;
    bool Synthesised() const { return !deferred_ || deferred_->done.load(); }

    using RenderStart = std::function<std::unique_ptr<ClipRender>()>;
    // A clip whose `count` samples a render from `start` makes on first use.
    static std::shared_ptr<AudioClip> Deferred(std::string name, int sampleRate,
                                               SampleFormat format, size_t count,
                                               RenderStart start);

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

private:
    struct Pending {
        size_t count = 0;
        RenderStart start;
        std::unique_ptr<ClipRender> render;  // begun, not yet finished
        bool rendered = false;               // the render is over; its samples are in `made`
        std::vector<float> made;             // being stored a stretch at a time
        std::mutex mutex;                    // held by whoever is making the samples
        std::atomic<bool> done{false};
    };
    // With the pending clip's lock held.
    bool Continue(Pending& p, size_t work) const;
    void Fill(const std::vector<float>& samples);
    // Stores samples [pcm size, `end`) of `samples`; true once all are stored.
    bool FillUpTo(const std::vector<float>& samples, size_t end);
    std::shared_ptr<Pending> deferred_;
};

// The clips of one world, loaded once by name. A failed load is remembered too, so a
// broken file is parsed and reported once.
class AudioClipCache : public Service {
public:
    explicit AudioClipCache(World& world) : world_(world) {}
    ~AudioClipCache() override;
    std::shared_ptr<const AudioClip> Load(const std::string& name, std::string& error);
    void Clear() {
        cache_.clear();
        failures_.clear();
    }
    // Every clip loaded so far, by name.
    const std::map<std::string, std::shared_ptr<const AudioClip>>& Loaded() const { return cache_; }
    // On: one worker thread synthesises every clip loaded so far and each one loaded
    // from now on, in the order they loaded; a clip asked for before the worker reaches
    // it is made by the thread that asks (never twice). Off (the default): each clip is
    // made on first use only.
    void SynthesiseInBackground(bool on);
    // Waits until the worker has nothing left to make (tests, tools).
    void WaitForBackground();

private:
    void Queue(std::shared_ptr<const AudioClip> clip);
    void Work();
    void StopWorker();

    World& world_;
    std::map<std::string, std::shared_ptr<const AudioClip>> cache_;
    std::map<std::string, std::string> failures_;

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::shared_ptr<const AudioClip>> queue_;
    bool background_ = false;
    bool stop_ = false;
    bool busy_ = false;
    uint64_t generation_ = 0;
};

}  // namespace eng
