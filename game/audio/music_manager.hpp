// MusicManager: keeps the main soundtrack going for as long as it lives, restarting it
// on the other music source with a short crossfade a little before it ends.
#pragma once
#include <memory>

#include "engine/audio/audio_clip.hpp"
#include "engine/routine/routine.hpp"
#include "game/utils/singleton.hpp"

namespace Audio {

class MusicManager : public Utils::Singleton<MusicManager> {
public:
    // The next pass starts this long before the current one ends...
    static constexpr float RESTART_LEAD = 4.0f;
    // ...and fades in over this long.
    static constexpr float CROSSFADE = 1.0f;

    void OnStart() override;

    // A level of another era brings its own soundtrack: the loop moves over to it with
    // the usual crossfade. The soundtrack already playing is left alone.
    void PlayEraSoundtrack(const eng::AssetRef<eng::AudioClip>& clip);

    bool MusicOn() const { return musicOn; }
    const eng::AudioClip* Soundtrack() const { return soundtrack.Get(); }

    static void Reflect(eng::TypeBuilder<MusicManager>& t) {
        ReflectSingleton(t);
        t.Field("musicOn", &MusicManager::musicOn).Field("soundtrack", &MusicManager::soundtrack);
    }

private:
    eng::Routine PlayMainSoundtrack(std::shared_ptr<const eng::AudioClip> clip);

    bool musicOn = false;
    eng::AssetRef<eng::AudioClip> soundtrack;
    eng::RoutineHandle loop_;
};

}  // namespace Audio
