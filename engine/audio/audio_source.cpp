/*
 * Keeps the playbacks of one source: a main one that Play and SetTime control, and a list of
 * one-shots that overlap it. Each start takes a new voice id and goes to the Audio service through
 * Record; Advance later moves the playbacks on, drops the ended ones and emits a voice for each
 * that remains. PlayClipAtPoint uses the same state on a temporary object, reused when a finished
 * one can be made like new, and Finished tells the service when to destroy it.
 */
#include "engine/audio/audio_source.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.hpp"
#include "engine/data/registry.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

void AudioSource::SetClip(std::shared_ptr<const AudioClip> newClip) {
    // Compared by pointer, so setting the clip already held leaves it playing; one-shots go on
    // either way.
    if (newClip.get() != clip.Get()) main_.reset();
    clip.name = newClip ? newClip->name : std::string();
    clip.asset = std::move(newClip);
}

void AudioSource::Play() {
    if (!clip) return;
    if (!IsActiveAndEnabled()) {
        Log::Warning(Name() + ": a disabled audio source cannot play \"" + clip->name + "\"");
        return;
    }
    Playback p;
    p.id = GetWorld().Get<Audio>().NextVoiceId();
    p.clip = clip.asset;
    main_ = std::move(p);
    Record(*clip.asset, volume, false, {});
}

void AudioSource::Stop() {
    main_.reset();
    oneShots_.clear();
}

void AudioSource::SetTime(float seconds) {
    if (!main_) return;
    double length = main_->clip->Length();
    double t = std::isfinite(seconds) ? std::clamp<double>(seconds, 0.0, length) : 0.0;
    // Seeking a 2 s clip to 5 clamps to 2, the end: a looping source goes on from 0, another
    // stops. A clip of length 0 always lands here.
    if (t >= length) {
        if (!loop) {
            main_.reset();
            return;
        }
        t = 0;
    }
    main_->id = GetWorld().Get<Audio>().NextVoiceId();
    main_->time = t;
    // Makes the next Advance report t itself instead of t plus a frame.
    main_->fresh = true;
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale,
                              std::string label) {
    if (!oneShot) return;
    if (!IsActiveAndEnabled()) {
        Log::Warning(Name() + ": a disabled audio source cannot play \"" + oneShot->name + "\"");
        return;
    }
    Playback p;
    p.id = GetWorld().Get<Audio>().NextVoiceId();
    p.clip = oneShot;
    p.scale = volumeScale;
    oneShots_.push_back(std::move(p));
    // Volume 0.5 at scale 0.5 is recorded as 0.25; mute is noted apart and does not lower it.
    Record(*oneShot, volume * volumeScale, true, label);
}

namespace {
// The world's key for finished one-shot objects kept for the next one.
const char ONE_SHOT_KEY = 0;
const char* const ONE_SHOT_NAME = "One shot audio";

// A finished one-shot object made ready to play again, with the fields of a new source;
// nothing when none is kept (or it no longer holds just its source).
SceneObject* ReuseOneShot(World& world, const glm::vec3& position) {
    std::unique_ptr<SceneObject> o = world.TakeRetired(&ONE_SHOT_KEY);
    if (!o) return nullptr;
    const ClassInfo* info = TypeRegistry::Global().Find<AudioSource>();
    auto& comps = o->Components();
    // The caller casts the first component without a check, so it must be exactly an AudioSource.
    // On this and the next failure the object taken is destroyed with its pointer.
    if (!info || comps.size() != 1 || typeid(*comps[0]) != typeid(AudioSource)) return nullptr;
    static AudioSource fresh;
    if (!info->CopyFields(*comps[0], fresh)) return nullptr;
    if (o->Name() != ONE_SHOT_NAME) o->SetName(ONE_SHOT_NAME);
    if (o->Tag() != "Untagged") o->SetTag("Untagged");
    Transform& t = o->GetTransform();
    t.SetLocalRotation(glm::quat(1, 0, 0, 0));
    t.SetLocalScale(glm::vec3(1));
    t.SetPosition(position);
    return world.Rejoin(std::move(o));
}
}  // namespace

size_t AudioSource::MakeOneShotsAhead(World& world, size_t count) {
    return world.MakeAhead(&ONE_SHOT_KEY, count, [&world] {
        auto o = std::make_unique<SceneObject>(&world, ONE_SHOT_NAME);
        o->AddComponent<AudioSource>();
        return o;
    });
}

SceneObject* AudioSource::PlayClipAtPoint(World& world, std::shared_ptr<const AudioClip> clip,
                                          const glm::vec3& position, float volume,
                                          std::string label) {
    if (!clip) return nullptr;
    // A finished one is made again when the world kept one: a sound per pickup otherwise
    // builds an object, a source and their lists' entries each time.
    SceneObject* o = ReuseOneShot(world, position);
    AudioSource* source = nullptr;
    if (o) {
        source = static_cast<AudioSource*>(o->Components()[0].get());
    } else {
        o = world.CreateObject(ONE_SHOT_NAME);
        o->GetTransform().SetPosition(position);
        source = o->AddComponent<AudioSource>();
    }
    world.KeepForReuse(o, &ONE_SHOT_KEY);
    source->spatial = true;
    source->volume = volume;
    source->removeWhenDone_ = true;
    source->SetClip(clip);
    Playback p;
    p.id = world.Get<Audio>().NextVoiceId();
    p.clip = std::move(clip);
    source->main_ = std::move(p);
    // Record reads spatial from the source, so that must be set by now; the clip parameter was
    // moved from, hence main_.
    source->Record(*source->main_->clip, volume, true, label);
    return o;
}

void AudioSource::Record(const AudioClip& played, float gain, bool oneShot,
                         const std::string& label) {
    Audio& audio = GetWorld().Get<Audio>();
    // One record serves every source, so each field is written on each start; one left out would
    // keep the last sound's value.
    PlayRecord& r = audio.NextRecord();
    r.clip = played.name;
    r.volume = gain;
    r.positional = spatial;
    r.position = GetTransform().Position();
    r.muted = mute;
    r.oneShot = oneShot;
    r.loop = loop && !oneShot;
    r.time = GetWorld().time.time;
    r.source = Name();
    r.label = label;
    audio.NotePlay(r);
}

void AudioSource::OnCreate() {
    GetWorld().Get<Audio>().Add(this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioSource::ResetForReuse() {
    main_.reset();
    oneShots_.clear();
    // Left true, it would make the idle source count as Finished.
    removeWhenDone_ = false;
    return true;
}

void AudioSource::Advance(double seconds, std::vector<VoiceState>& out) {
    auto advance = [seconds](Playback& p, bool looping) {
        if (p.fresh) {
            p.fresh = false;
            return true;
        }
        p.time += seconds;
        double length = p.clip->Length();
        if (p.time < length) return true;
        // At 1.19 s of a 1.2 s loop, a 0.05 s frame gives 1.24, which wraps to 0.04. Length 0 ends
        // even when looping, since fmod by zero is not a number.
        if (!looping || length <= 0) return false;
        p.time = std::fmod(p.time, length);
        return true;
    };
    if (main_ && !advance(*main_, loop)) main_.reset();
    std::erase_if(oneShots_, [&](Playback& p) { return !advance(p, false); });

    const glm::vec3 position = GetTransform().Position();
    // Muted voices are still submitted, with gain 0, so unmuting picks them up where they would
    // have been.
    const float gain = mute ? 0.0f : volume;
    if (main_) out.push_back({main_->id, main_->clip, main_->time, gain, loop, spatial, position});
    for (const Playback& p : oneShots_)
        out.push_back({p.id, p.clip, p.time, gain * p.scale, false, spatial, position});
}

}  // namespace eng
