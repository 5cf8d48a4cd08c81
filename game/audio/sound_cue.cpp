/*
 * Plays a sound group at the moment playOn selects. The start, enable, trigger and click callbacks
 * each check it and lead to Play, which hands the group to AudioManager as a positional or a flat
 * sound.
 */
#include "game/audio/sound_cue.hpp"

#include "engine/object/scene_object.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/utils/util.hpp"

namespace Audio {

void SoundCue::Play() {
    if (group.empty()) return;
    AudioManager* audio = AudioManager::Instance();
    if (positional)
        audio->PlaySound(group, GetTransform().Position(), volume);
    else
        audio->PlaySound2D(group, volume);
}

void SoundCue::OnStart() {
    // Set whatever playOn is; from here on OnEnable may play, so re-enabling the object sounds
    // again.
    started = true;
    if (playOn == CueMoment::Start || playOn == CueMoment::Enable) Play();
    if (playOn == CueMoment::Click) {
        button = Owner().GetComponent<eng::Button>();
        if (button) button->OnClick.Add(this, &SoundCue::OnClick);
    }
}

void SoundCue::OnEnable() {
    // The first enabling comes before the object is set up; Start covers that one.
    if (playOn == CueMoment::Enable && started) Play();
}

void SoundCue::OnDestroy() {
    // The Ref is empty unless OnStart hooked a button, so other cues have nothing to remove.
    if (auto* b = button.Get()) b->OnClick.Remove(this, &SoundCue::OnClick);
}

void SoundCue::OnTriggerEnter(eng::Collider& other) {
    if (playOn == CueMoment::PlayerEnter && other.Owner().CompareTag(Utils::Util::PlayerTag))
        Play();
}

void SoundCue::OnClick() { Play(); }

}  // namespace Audio
