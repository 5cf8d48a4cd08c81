// Audio: the service that plays the world's sound sources through a backend.
//
// Sources (AudioSource components) keep their own play state; each frame, in phase
// AfterFrame, the service advances every playing source, ends one-shots and removes
// the temporary one-shot objects whose clip is over, and hands the backend the list of
// voices that sound now, with the listener at the main camera.
//
// Time: sources play in real time (the frame's unscaled time), the way a sound device
// does. A time scale of 0 does not hold a clip that is playing; what the game does in
// game time (fades, waits between songs) is timed by its own routines. When the
// application goes to the background the backend is paused.
//
// Backends: the null backend (headless and the default) plays nothing and records every
// start, for tests; the OpenAL backend (desktop, engine/platform/sdl/openal_audio.cpp)
// streams the PCM of each voice to the sound device. Every start is also a trace event
// "sound" (clip, volume, positional, source, and the group or cue that asked for it).
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/data/recent.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"

namespace eng {

class AudioSource;

// One start of a clip, as recorded and traced.
struct PlayRecord {
    std::string clip;
    float volume = 1;  // the volume asked for (the source's volume, times the one-shot scale)
    bool positional = false;
    glm::vec3 position{0.0f};
    bool muted = false;
    bool oneShot = false;
    bool loop = false;
    double time = 0;     // game time of the start
    std::string source;  // the source's object
    std::string label;   // what asked for it (a sound group), if anyone said
};

// A clip sounding now, as the backend sees it each frame. `id` stays the same for the
// whole of one playback; a new start (Play again, a seek) gets a new id.
struct VoiceState {
    uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    double time = 0;  // seconds into the clip
    float gain = 1;   // 0 when muted
    bool loop = false;
    bool positional = false;
    glm::vec3 position{0.0f};
};

struct ListenerState {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0, 0, 1};
    glm::vec3 up{0, 1, 0};
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* Name() const = 0;
    // A clip started (called at the start, before the next Submit).
    virtual void OnPlay(const PlayRecord&) {}
    // Every voice sounding this frame; a voice missing from the list has ended or stopped.
    virtual void Submit(const std::vector<VoiceState>& voices, const ListenerState& listener) = 0;
    virtual void SetPaused(bool) {}
};

class NullAudioBackend : public AudioBackend {
public:
    // The record and the voices take their room once, not as the first sounds play.
    NullAudioBackend() {
        played.ReserveAll();
        voices.reserve(32);
    }
    const char* Name() const override { return "null"; }
    void OnPlay(const PlayRecord& r) override { played.Assign(r); }
    void Submit(const std::vector<VoiceState>& v, const ListenerState& l) override {
        voices = v;
        listener = l;
    }
    void SetPaused(bool p) override { paused = p; }

    Recent<PlayRecord> played;       // the most recent starts, oldest first
    std::vector<VoiceState> voices;  // as of the last frame
    ListenerState listener;
    bool paused = false;
};

class Audio : public Service {
public:
    explicit Audio(World& world);
    ~Audio() override;

    // Nothing puts the null backend back.
    void SetBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& Backend() { return *backend_; }
    // The null backend when it is the one in use (tests), else nothing.
    NullAudioBackend* Null() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }

    // Used by AudioSource.
    void Add(AudioSource* source);
    uint64_t NextVoiceId() { return ++lastVoiceId_; }
    // The record a start is written into, assigned field by field (its strings keep their
    // storage from one start to the next), then handed to NotePlay.
    PlayRecord& NextRecord() { return record_; }
    void NotePlay(const PlayRecord& record);

    // Phase AfterFrame.
    void Step();

private:
    void TracePlay(const PlayRecord& record);
    World& world_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<VoiceState> voices_;
    PlayRecord record_;
    uint64_t lastVoiceId_ = 0;
    int hook_ = 0;
    uint64_t backgroundToken_ = 0;
};

void RegisterAudioTypes();

}  // namespace eng
