// AudioSource: plays clips from its object. One clip at a time through Play (from its
// start, optionally looping) and any number of overlapping one-shots; positional
// sources sound from the object's world position, flat ones straight into the ears.
// Volume and mute act on everything the source plays, at once; a muted source keeps
// playing silently. Disabling or destroying the source stops it.
#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/data/asset_ref.hpp"
#include "engine/object/component.hpp"

namespace eng {

struct VoiceState;

class AudioSource : public Component {
public:
    AssetRef<AudioClip> clip;
    float volume = 1;
    bool mute = false;
    bool loop = false;
    bool spatial = false;  // positional: heard from the object's position
    bool playOnAwake = false;

    const AudioClip* Clip() const { return clip.Get(); }
    // Changing the clip stops what Play started.
    void SetClip(std::shared_ptr<const AudioClip> newClip);

    // Starts the clip from its beginning (again, if it is playing).
    void Play();
    // Stops the clip and every one-shot.
    void Stop();
    // True while the clip that Play started is playing (one-shots aside).
    bool IsPlaying() const { return main_.has_value(); }
    // Seconds into the clip that Play started (0 when stopped); setting it seeks.
    float Time() const { return main_ ? static_cast<float>(main_->time) : 0.0f; }
    void SetTime(float seconds);

    // Plays `oneShot` once over whatever plays already, at volume × volumeScale.
    // `label` names what asked for it in the record and the trace.
    void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1,
                     std::string label = {});
    int OneShotCount() const { return static_cast<int>(oneShots_.size()); }

    // A temporary positional source at `position` that plays `clip` once and removes
    // its object when the clip is over. Returns that object (nothing without a clip).
    static SceneObject* PlayClipAtPoint(World& world, std::shared_ptr<const AudioClip> clip,
                                        const glm::vec3& position, float volume = 1,
                                        std::string label = {});
    // Builds that many of those temporary objects now, kept as finished ones are (at most
    // as many as the world keeps of a kind), so that the first sounds of a level build none.
    // Returns how many it built: those kept already count.
    static size_t MakeOneShotsAhead(World& world, size_t count);

    void OnCreate() override;
    void OnDisable() override;
    bool ResetForReuse() override;

    static void Reflect(TypeBuilder<AudioSource>& t) {
        t.Field("clip", &AudioSource::clip)
            .Field("volume", &AudioSource::volume)
            .Field("mute", &AudioSource::mute);
        t.Field("loop", &AudioSource::loop).Field("spatial", &AudioSource::spatial);
        t.Field("playOnAwake", &AudioSource::playOnAwake);
        t.Method("Play", &AudioSource::Play).Method("Stop", &AudioSource::Stop);
    }

    // Used by the Audio service, once per frame: advances by `seconds` of real time,
    // ends what is over and appends the voices that sound.
    void Advance(double seconds, std::vector<VoiceState>& out);
    // A one-shot object that has played out.
    bool Finished() const { return removeWhenDone_ && !main_ && oneShots_.empty(); }

private:
    struct Playback {
        uint64_t id = 0;
        std::shared_ptr<const AudioClip> clip;
        float scale = 1;
        double time = 0;
        bool fresh = true;  // started this frame: not advanced until the next one
    };
    void Record(const AudioClip& played, float gain, bool oneShot, const std::string& label);

    std::optional<Playback> main_;
    std::vector<Playback> oneShots_;
    bool removeWhenDone_ = false;
};

}  // namespace eng
