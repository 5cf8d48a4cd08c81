// SoundCue: plays a sound group from prefab data, for objects whose sound the game's
// code does not play itself: a pickup when the player runs into it, a button when it
// is clicked, a popup when it appears. Animation events and buttons can also call its
// method "Play".
#pragma once
#include <string>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Button;
}

namespace Audio {

enum class CueMoment { Never, Start, Enable, PlayerEnter, Click };

class SoundCue : public eng::Component {
public:
    std::string group;
    CueMoment playOn = CueMoment::Never;
    bool positional = false;  // at the object's position; otherwise on the flat source
    float volume = 1;

    // Plays the group now (through AudioManager, so the sound switch applies).
    void Play();

    void OnStart() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnTriggerEnter(eng::Collider& other) override;

    static void Reflect(eng::TypeBuilder<SoundCue>& t) {
        t.Field("group", &SoundCue::group).Field("playOn", &SoundCue::playOn);
        t.Field("positional", &SoundCue::positional).Field("volume", &SoundCue::volume);
        t.Method("Play", &SoundCue::Play);
    }

private:
    void OnClick();
    eng::Ref<eng::Button> button;
    bool started = false;
};

}  // namespace Audio

ENG_ENUM_NAMES(Audio::CueMoment, "Never", "Start", "Enable", "PlayerEnter", "Click");
