#include "game/feedback/time_zone_cue.hpp"

#include <algorithm>

#include "engine/audio/audio_source.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/physics/physics.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/time_zone.hpp"

namespace Feedback {

void TimeZoneCue::OnStart() {
    // The world's kept list of zones is made now rather than in the first frame of play.
    (void)GetWorld().Listed<Core::Triggerables::TimeZone>();
    layer_.Capture(tint.Get());
    layer_.Show(0);
    eng::SceneObject* o = GetWorld().CreateObject("TimeZoneTick");
    o->GetTransform().SetParent(&GetTransform(), false);
    auto* source = o->AddComponent<eng::AudioSource>();
    source->loop = true;
    if (tick.asset) source->SetClip(tick.asset);
    source_ = eng::Ref<eng::AudioSource>(source);
}

void TimeZoneCue::OnDestroy() { Sound(false); }

// The same test the physics makes between the zone's trigger and the character's box,
// made on this frame's positions.
bool TimeZoneCue::CharacterInAZone() const {
    const Core::Player* player = player_.Get();
    if (!player || !player->IsAlive() || !player->Collider()) return false;
    auto* gm = Core::GameManager::Registered();
    if (!gm || gm->State() != Core::GameState::Playing) return false;
    // The world's kept list of zones: asked every frame, so no walk of every object.
    for (auto* zone : GetWorld().Listed<Core::Triggerables::TimeZone>()) {
        if (!zone->IsActiveAndEnabled()) continue;
        const auto* area = zone->Owner().GetComponent<eng::Collider>();
        if (area && area->IsActiveAndEnabled() && area->Overlaps(*player->Collider())) return true;
    }
    return false;
}

void TimeZoneCue::Update() {
    // A character that comes after the canvas (a level built in steps) is found later.
    if (!player_) player_ = eng::Ref<Core::Player>(GetWorld().FindObjectOfType<Core::Player>());
    inside_ = CharacterInAZone();
    const float dt = GetWorld().time.deltaTime;
    // With fadeIn 0.15 and frames of 0.05 seconds the level gains a third a frame and is full
    // after three. A fade time of 0 jumps to the end and avoids the division.
    if (inside_)
        level_ = fadeIn > 0 ? std::min(1.0f, level_ + dt / fadeIn) : 1.0f;
    else
        level_ = fadeOut > 0 ? std::max(0.0f, level_ - dt / fadeOut) : 0.0f;
    layer_.Show(level_);
    auto* audio = Audio::AudioManager::Registered();
    Sound(inside_ && !held_ && audio && audio->SfxActive);
}

void TimeZoneCue::OnBackground(bool paused) {
    // Kept so that Update cannot start the tick again during the pause.
    held_ = paused;
    if (paused) Sound(false);
}

bool TimeZoneCue::Ticking() const {
    const eng::AudioSource* s = source_.Get();
    return s && s->IsPlaying();
}

void TimeZoneCue::Sound(bool on) {
    eng::AudioSource* s = source_.Get();
    if (!s || !s->Clip()) return;
    if (!on) {
        if (s->IsPlaying()) s->Stop();
        return;
    }
    // Only Update passes true, after checking that the manager exists, so it is not tested again.
    // Volume and mute are set on each such call, so a changed setting reaches a tick already
    // playing.
    auto* audio = Audio::AudioManager::Registered();
    s->volume = audio->VolumePercent() * tickVolume;
    if (eng::AudioSource* flat = audio->Sfx2DSource()) s->mute = flat->mute;
    if (!s->IsPlaying()) s->Play();
}

}  // namespace Feedback
