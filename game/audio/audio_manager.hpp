// AudioManager: the game's sound desk. Two music sources that crossfade into each
// other, a flat source for sound effects, the master volume, and the music and sound
// switches, kept in the stored settings "MusicOn" and "SfxOn".
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/object/ref.hpp"
#include "engine/routine/routine.hpp"
#include "game/utils/singleton.hpp"

namespace Audio {

class SoundLibrary;

class AudioManager : public Utils::Singleton<AudioManager> {
public:
    static constexpr float POSITIONAL_BOOST = 5.0f;  // positional one-shots fade with distance

    bool MusicActive = true;
    bool SfxActive = true;

    // Switches the music to `clip` on the other music source, crossfading over
    // `fadeDuration` seconds of game time. Muted music plays silently all the same.
    void PlayMusic(std::shared_ptr<const eng::AudioClip> clip, float fadeDuration);
    // A random clip of the group, as a positional one-shot at `pos`.
    void PlaySound(const std::string& soundName, const glm::vec3& pos);
    void PlaySound(const std::string& soundName, const glm::vec3& pos, float volume);
    // A random clip of the group on the flat effect source.
    void PlaySound2D(const std::string& soundName);
    void PlaySound2D(const std::string& soundName, float volume);

    void ChangeVolumePercent(float newVolume) { volumePercent = newVolume; }
    // Mutes or unmutes every source and sets the master volume to 1 or 0; the switches
    // and the stored settings stay as they are.
    void TurnActive(bool active);
    void TurnMusicActive(bool active);
    void TurnSfxActive(bool active);
    // For the switches of the UI.
    void ToggleMusic() { TurnMusicActive(!MusicActive); }
    void ToggleSfx() { TurnSfxActive(!SfxActive); }

    float VolumePercent() const { return volumePercent; }
    int ActiveMusicSourceIndex() const { return activeMusicSourceIndex; }
    eng::AudioSource* MusicSource(int index) const {
        return musicSources.at(static_cast<size_t>(index)).Get();
    }
    eng::AudioSource* Sfx2DSource() const { return sfx2DSource.Get(); }

    void OnCreate() override;

    static void Reflect(eng::TypeBuilder<AudioManager>& t) {
        ReflectSingleton(t);
        t.Field("volumePercent", &AudioManager::volumePercent);
        t.Method("ToggleMusic", &AudioManager::ToggleMusic)
            .Method("ToggleSfx", &AudioManager::ToggleSfx);
    }

private:
    void PlaySound(const std::shared_ptr<const eng::AudioClip>& clip, const glm::vec3& pos,
                   float volume, const std::string& label);
    void PlaySound2D(const std::shared_ptr<const eng::AudioClip>& clip, float volume,
                     const std::string& label);
    eng::AudioSource* CreateSource(const std::string& name, float volume);
    eng::Routine AnimateMusicCrossfade(float duration);

    float volumePercent = 0;
    eng::Ref<eng::AudioSource> sfx2DSource;
    std::array<eng::Ref<eng::AudioSource>, 2> musicSources;
    int activeMusicSourceIndex = 0;
    eng::Ref<SoundLibrary> library;
};

}  // namespace Audio
