#include "engine/platform/sdl/openal_audio.hpp"

#include <AL/al.h>
#include <AL/alc.h>

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/log/log.hpp"

namespace eng {

namespace {

constexpr int BUFFERS_PER_VOICE = 4;
// About 90 ms at 22.05 kHz: four of them ride out a slow frame without a gap.
constexpr size_t CHUNK_SAMPLES = 2048;
// Positional sounds are at full volume up to this distance from the listener.
constexpr float REFERENCE_DISTANCE = 2.0f;

// The engine's space has z forward and x right (left-handed); OpenAL's is right-handed.
void ToAl(const glm::vec3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

#ifndef __EMSCRIPTEN__
// ALSA's handler of its own errors: dropped. On a machine without a sound card alsa-lib
// prints a dozen "cannot find card" lines while OpenAL probes it; the game's one warning
// below says what matters.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// OpenAL Soft and the ALSA library it loads talk on stderr by default. Both are quietened
// before the device is opened, unless the user asked for OpenAL's log (ALSOFT_LOGLEVEL).
void QuietSoundLibraries() {
#ifndef __EMSCRIPTEN__
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // OpenAL loads libasound itself; the same loaded copy is found here, so its handler is
    // the one that is replaced. The library stays loaded for the handler's sake. No ALSA at
    // all (another sound system): nothing to quieten.
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
    }
#endif
}

class OpenAlBackend : public AudioBackend {
public:
    ~OpenAlBackend() override {
        for (auto& [id, stream] : streams_) Release(stream);
        streams_.clear();
        alcMakeContextCurrent(nullptr);
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
    }

    bool Open() {
        device_ = alcOpenDevice(nullptr);
        if (!device_) return false;
        context_ = alcCreateContext(device_, nullptr);
        if (!context_ || !alcMakeContextCurrent(context_)) return false;
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        return true;
    }

    const char* Name() const override { return "openal"; }

    void Submit(const std::vector<VoiceState>& voices, const ListenerState& listener) override {
        float p[3], f[3], u[3];
        ToAl(listener.position, p);
        ToAl(listener.forward, f);
        ToAl(listener.up, u);
        float orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
        alListenerfv(AL_POSITION, p);
        alListenerfv(AL_ORIENTATION, orientation);

        for (auto& [id, stream] : streams_) stream.seen = false;
        for (const VoiceState& v : voices) {
            if (!v.clip || v.clip->SampleCount() == 0) continue;
            auto it = streams_.find(v.id);
            if (it == streams_.end()) it = Start(v);
            if (it == streams_.end()) continue;
            it->second.seen = true;
            if (it->second.source) Update(it->second, v);
        }
        for (auto it = streams_.begin(); it != streams_.end();) {
            if (it->second.seen) {
                ++it;
            } else {
                Release(it->second);
                it = streams_.erase(it);
            }
        }
    }

    void SetPaused(bool paused) override {
        paused_ = paused;
        for (auto& [id, stream] : streams_) {
            if (!stream.source) continue;
            if (paused)
                alSourcePause(stream.source);
            else
                alSourcePlay(stream.source);
        }
    }

private:
    struct Stream {
        ALuint source = 0;  // 0: the device had no source left for this voice
        std::array<ALuint, BUFFERS_PER_VOICE> buffers{};
        std::shared_ptr<const AudioClip> clip;
        size_t cursor = 0;
        bool loop = false;
        bool drained = false;  // every sample has been queued
        bool seen = false;
    };

    std::unordered_map<uint64_t, Stream>::iterator Start(const VoiceState& v) {
        Stream s;
        s.clip = v.clip;
        s.loop = v.loop;
        s.cursor = std::min(static_cast<size_t>(std::max(0.0, v.time) * v.clip->sampleRate),
                            v.clip->SampleCount());
        alGetError();
        alGenSources(1, &s.source);
        if (alGetError() != AL_NO_ERROR) {
            // Out of sources: this voice stays silent rather than being retried every frame.
            if (!warnedSources_)
                Log::Warning("OpenAL: no sound source left; some sounds are dropped");
            warnedSources_ = true;
            s.source = 0;
            return streams_.emplace(v.id, std::move(s)).first;
        }
        alGenBuffers(BUFFERS_PER_VOICE, s.buffers.data());
        alSourcef(s.source, AL_REFERENCE_DISTANCE, REFERENCE_DISTANCE);
        for (ALuint b : s.buffers)
            if (Fill(s, b)) alSourceQueueBuffers(s.source, 1, &b);
        auto it = streams_.emplace(v.id, std::move(s)).first;
        Update(it->second, v);
        if (!paused_) alSourcePlay(it->second.source);
        return it;
    }

    void Update(Stream& s, const VoiceState& v) {
        s.loop = v.loop;
        alSourcef(s.source, AL_GAIN, std::max(0.0f, v.gain));
        alSourcei(s.source, AL_SOURCE_RELATIVE, v.positional ? AL_FALSE : AL_TRUE);
        float p[3] = {0, 0, 0};
        if (v.positional) ToAl(v.position, p);
        alSourcefv(s.source, AL_POSITION, p);

        ALint processed = 0;
        alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(s.source, 1, &b);
            if (Fill(s, b)) alSourceQueueBuffers(s.source, 1, &b);
        }
        ALint state = 0, queued = 0;
        alGetSourcei(s.source, AL_SOURCE_STATE, &state);
        alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
        // A frame slower than the queue lets the source run dry; it goes on where it was.
        if (!paused_ && state != AL_PLAYING && queued > 0) alSourcePlay(s.source);
    }

    // Puts the next chunk of the clip into `buffer`; false when nothing is left.
    bool Fill(Stream& s, ALuint buffer) {
        const AudioClip& clip = *s.clip;
        const size_t total = clip.SampleCount();
        scratch_.clear();
        while (scratch_.size() < CHUNK_SAMPLES && !s.drained) {
            if (s.cursor >= total) {
                if (!s.loop) {
                    s.drained = true;
                    break;
                }
                s.cursor = 0;
            }
            size_t take = std::min(CHUNK_SAMPLES - scratch_.size(), total - s.cursor);
            // Pcm16 and PcmFloat make the samples now if the worker has not yet.
            if (clip.format == SampleFormat::Pcm16) {
                const auto& pcm = clip.Pcm16();
                scratch_.insert(scratch_.end(), pcm.begin() + static_cast<long>(s.cursor),
                                pcm.begin() + static_cast<long>(s.cursor + take));
            } else {
                const auto& pcm = clip.PcmFloat();
                for (size_t i = 0; i < take; ++i)
                    scratch_.push_back(
                        static_cast<int16_t>(std::lround(pcm[s.cursor + i] * 32767.0f)));
            }
            s.cursor += take;
        }
        if (scratch_.empty()) return false;
        alBufferData(buffer, AL_FORMAT_MONO16, scratch_.data(),
                     static_cast<ALsizei>(scratch_.size() * sizeof(int16_t)), clip.sampleRate);
        return true;
    }

    void Release(Stream& s) {
        if (!s.source) return;
        alSourceStop(s.source);
        alSourcei(s.source, AL_BUFFER, 0);
        alDeleteSources(1, &s.source);
        alDeleteBuffers(BUFFERS_PER_VOICE, s.buffers.data());
        s.source = 0;
    }

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::unordered_map<uint64_t, Stream> streams_;
    std::vector<int16_t> scratch_;
    bool paused_ = false;
    bool warnedSources_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateOpenAlBackend() {
    QuietSoundLibraries();
    auto backend = std::make_unique<OpenAlBackend>();
    if (!backend->Open()) {
        Log::Warning("OpenAL: no sound device could be opened; the game plays without sound");
        return nullptr;
    }
    return backend;
}

}  // namespace eng
