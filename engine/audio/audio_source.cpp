#include "engine/audio/audio_source.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

void AudioSource::SetClip(std::shared_ptr<const AudioClip> newClip) {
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
    if (t >= length) {
        if (!loop) {
            main_.reset();
            return;
        }
        t = 0;
    }
    main_->id = GetWorld().Get<Audio>().NextVoiceId();
    main_->time = t;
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
    Record(*oneShot, volume * volumeScale, true, label);
}

SceneObject* AudioSource::PlayClipAtPoint(World& world, std::shared_ptr<const AudioClip> clip,
                                          const glm::vec3& position, float volume,
                                          std::string label) {
    if (!clip) return nullptr;
    SceneObject* o = world.CreateObject("One shot audio");
    o->GetTransform().SetPosition(position);
    auto* source = o->AddComponent<AudioSource>();
    source->spatial = true;
    source->volume = volume;
    source->removeWhenDone_ = true;
    source->SetClip(clip);
    Playback p;
    p.id = world.Get<Audio>().NextVoiceId();
    p.clip = std::move(clip);
    source->main_ = std::move(p);
    source->Record(*source->main_->clip, volume, true, label);
    return o;
}

void AudioSource::Record(const AudioClip& played, float gain, bool oneShot,
                         const std::string& label) {
    PlayRecord r;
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
    GetWorld().Get<Audio>().NotePlay(std::move(r));
}

void AudioSource::OnCreate() {
    GetWorld().Get<Audio>().Add(this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Advance(double seconds, std::vector<VoiceState>& out) {
    auto advance = [seconds](Playback& p, bool looping) {
        if (p.fresh) {
            p.fresh = false;
            return true;
        }
        p.time += seconds;
        double length = p.clip->Length();
        if (p.time < length) return true;
        if (!looping || length <= 0) return false;
        p.time = std::fmod(p.time, length);
        return true;
    };
    if (main_ && !advance(*main_, loop)) main_.reset();
    std::erase_if(oneShots_, [&](Playback& p) { return !advance(p, false); });

    const glm::vec3 position = GetTransform().Position();
    const float gain = mute ? 0.0f : volume;
    if (main_) out.push_back({main_->id, main_->clip, main_->time, gain, loop, spatial, position});
    for (const Playback& p : oneShots_)
        out.push_back({p.id, p.clip, p.time, gain * p.scale, false, spatial, position});
}

}  // namespace eng
