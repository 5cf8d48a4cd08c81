#include "game/audio/music_manager.hpp"

#include "engine/object/scene_object.hpp"
#include "game/audio/audio_manager.hpp"

namespace Audio {

void MusicManager::OnStart() {
    // A copy that arrived with a later level and is already on its way out (the
    // registered manager lives on) must not restart the music.
    if (Owner().DestroyRequested()) return;
    // An era's look may have started its own soundtrack first.
    if (musicOn && soundtrack && !loop_.Running())
        loop_ = StartRoutine(PlayMainSoundtrack(soundtrack.asset));
}

void MusicManager::PlayEraSoundtrack(const eng::AssetRef<eng::AudioClip>& clip) {
    if (!clip || Owner().DestroyRequested()) return;
    if (clip.asset == soundtrack.asset && loop_.Running()) return;
    soundtrack = clip;
    if (!musicOn) return;
    StopRoutine(loop_);
    loop_ = StartRoutine(PlayMainSoundtrack(soundtrack.asset));
}

eng::Routine MusicManager::PlayMainSoundtrack(std::shared_ptr<const eng::AudioClip> clip) {
    while (true) {
        float length = clip->Length();
        if (length > RESTART_LEAD) {
            AudioManager::Instance()->PlayMusic(clip, CROSSFADE);
            co_await eng::Seconds{length - RESTART_LEAD};
        } else {
            // Too short to overlap: start again when it ends, without a fade-in that
            // would dip every pass.
            AudioManager::Instance()->PlayMusic(clip, 0);
            co_await eng::Seconds{length};
        }
    }
}

}  // namespace Audio
