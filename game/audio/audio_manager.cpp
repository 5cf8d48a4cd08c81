/*
 * Plays music by alternating between two sources and effects as one-shots, all scaled by
 * volumePercent. OnCreate has to run first, since the other methods dereference the sources and
 * library it sets up. Music goes through PlayMusic, which flips the active index and starts a
 * routine that moves the volumes frame by frame; effects are looked up by name in the library,
 * then played at a point or on the flat source.
 */
#include "game/audio/audio_manager.hpp"

#include <algorithm>

#include "engine/log/trace.hpp"
#include "engine/object/scene_object.hpp"
#include "game/audio/sound_library.hpp"

namespace Audio {

namespace {
constexpr size_t ONE_SHOTS_AHEAD = 8;
// Clamping t lets a fade overshoot its end: a percent of 1.3 still gives exactly b.
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

void AudioManager::OnCreate() {
    Singleton::OnCreate();
    library = Owner().GetComponent<SoundLibrary>();
    for (int n = 1; n <= 2; ++n)
        musicSources.at(static_cast<size_t>(n - 1)) =
            CreateSource("Music Source " + std::to_string(n), volumePercent);
    // Created at full volume because PlaySound2D multiplies volumePercent into each shot; using it
    // here too would apply it twice.
    sfx2DSource = CreateSource("2D Sfx Source", 1);
    // Pickups play positional sounds that overlap: their objects are built now.
    eng::AudioSource::MakeOneShotsAhead(GetWorld(), ONE_SHOTS_AHEAD);

    auto& prefs = GetWorld().prefs;
    MusicActive = true;
    SfxActive = true;
    // A missing key leaves the switch on; a stored value other than 1 turns it off.
    if (prefs.HasKey("MusicOn")) MusicActive = prefs.GetInt("MusicOn") == 1;
    if (prefs.HasKey("SfxOn")) SfxActive = prefs.GetInt("SfxOn") == 1;
    // Needs the music sources created above, as it sets their mute flags. Both calls also write
    // the settings back, so the keys exist from the first run on.
    TurnMusicActive(MusicActive);
    TurnSfxActive(SfxActive);
}

eng::AudioSource* AudioManager::CreateSource(const std::string& name, float volume) {
    eng::SceneObject* o = GetWorld().CreateObject(name);
    auto* source = o->AddComponent<eng::AudioSource>();
    source->volume = volume;
    o->GetTransform().SetParent(&GetTransform());
    return source;
}

void AudioManager::PlayMusic(std::shared_ptr<const eng::AudioClip> clip, float fadeDuration) {
    activeMusicSourceIndex = 1 - activeMusicSourceIndex;
    eng::AudioSource& source = *musicSources.at(static_cast<size_t>(activeMusicSourceIndex));
    // Traced before the move below, which leaves `clip` empty.
    eng::Trace::Emit("music", {{"clip", clip ? clip->name : std::string()},
                               {"source", source.Name()},
                               {"fade", fadeDuration}});
    source.SetClip(std::move(clip));
    source.Play();
    StartRoutine(AnimateMusicCrossfade(fadeDuration));
}

// With volumePercent 0.8 and a quarter of the duration elapsed, the incoming source is at 0.2 and
// the outgoing one at 0.6. volumePercent is read again each step, so a change during the fade is
// picked up.
eng::Routine AudioManager::AnimateMusicCrossfade(float duration) {
    float percent = 0;
    while (true) {
        // A fade of no length (or a negative one) is over in its first step, even while
        // the game is paused: 0 / 0 would leave both volumes undefined for good.
        percent = duration > 0 ? percent + eng::GameTime::Delta() / duration : 1.0f;
        size_t active = static_cast<size_t>(activeMusicSourceIndex);
        musicSources.at(active)->volume = Lerp(0, volumePercent, percent);
        musicSources.at(1 - active)->volume = Lerp(volumePercent, 0, percent);
        co_await eng::NextFrame{};
        // Tested after the volumes are written, so the end values are set before the routine
        // finishes.
        if (percent >= 1) co_return;
    }
}

void AudioManager::PlaySound(const std::string& soundName, const glm::vec3& pos) {
    if (SfxActive) PlaySound(library->GetClipFromName(soundName), pos, 1.0f, soundName);
}

void AudioManager::PlaySound(const std::string& soundName, const glm::vec3& pos, float volume) {
    if (SfxActive) PlaySound(library->GetClipFromName(soundName), pos, volume, soundName);
}

void AudioManager::PlaySound(const std::shared_ptr<const eng::AudioClip>& clip,
                             const glm::vec3& pos, float volume, const std::string& label) {
    if (!clip || !SfxActive) return;
    // For example, volumePercent 0.5 and volume 0.4 give 0.5 * 5 * 0.4 = 1.0.
    eng::AudioSource::PlayClipAtPoint(GetWorld(), clip, pos,
                                      volumePercent * POSITIONAL_BOOST * volume, label);
}

void AudioManager::PlaySound2D(const std::string& soundName) {
    if (SfxActive) PlaySound2D(library->GetClipFromName(soundName), 1.0f, soundName);
}

void AudioManager::PlaySound2D(const std::string& soundName, float volume) {
    if (SfxActive) PlaySound2D(library->GetClipFromName(soundName), volume, soundName);
}

void AudioManager::PlaySound2D(const std::shared_ptr<const eng::AudioClip>& clip, float volume,
                               const std::string& label) {
    // SfxActive is not tested here; both public overloads test it before the lookup.
    if (!clip) return;
    sfx2DSource->PlayOneShot(clip, volumePercent * volume, label);
}

void AudioManager::TurnActive(bool active) {
    sfx2DSource->mute = !active;
    for (auto& source : musicSources) source->mute = !active;
    // Positional one-shots have no mute flag set here; a zero volumePercent silences later ones.
    volumePercent = active ? 1.0f : 0.0f;
}

void AudioManager::TurnMusicActive(bool active) {
    for (auto& source : musicSources) source->mute = !active;
    MusicActive = active;
    GetWorld().prefs.SetInt("MusicOn", active ? 1 : 0);
}

// Gates only new effects; no source is muted or stopped.
void AudioManager::TurnSfxActive(bool active) {
    SfxActive = active;
    GetWorld().prefs.SetInt("SfxOn", active ? 1 : 0);
}

}  // namespace Audio
