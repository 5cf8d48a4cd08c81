// TimeZoneCue: while the character is inside a time zone, the edges of the screen glow in
// the zone's colour and a clock ticks; both end when it leaves, when the run is over, on
// a pause and (the ticking) when sound is switched off. It only looks at the run: the
// zones' own colliders tell it where they are, and nothing it does reaches the game's
// state, its clock or its random numbers. Lives on the screen-space canvas.
#pragma once
#include "engine/audio/audio_clip.hpp"
#include "engine/data/asset_ref.hpp"
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/feedback/screen_layer.hpp"

namespace eng {
class AudioSource;
}
namespace Core {
class Player;
}

namespace Feedback {

class TimeZoneCue : public eng::Component {
public:
    eng::Ref<eng::SceneObject> tint;     // the edge glow: its Images at full strength
    float fadeIn = 0.15f;                // seconds from nothing to full
    float fadeOut = 0.3f;                // seconds from full to nothing
    eng::AssetRef<eng::AudioClip> tick;  // looped while inside
    float tickVolume = 0.8f;             // times the sound volume of the game

    // True while the character stands in a zone during play (what the cue answers).
    bool Inside() const { return inside_; }
    float Level() const { return level_; }
    bool Ticking() const;

    void OnStart() override;
    void Update() override;
    void OnDestroy() override;
    void OnBackground(bool paused) override;

    static void Reflect(eng::TypeBuilder<TimeZoneCue>& t) {
        t.Field("tint", &TimeZoneCue::tint)
            .Field("fadeIn", &TimeZoneCue::fadeIn)
            .Field("fadeOut", &TimeZoneCue::fadeOut);
        t.Field("tick", &TimeZoneCue::tick).Field("tickVolume", &TimeZoneCue::tickVolume);
    }

private:
    bool CharacterInAZone() const;
    void Sound(bool on);

    ScreenLayer layer_;
    eng::Ref<Core::Player> player_;
    eng::Ref<eng::AudioSource> source_;
    bool inside_ = false, held_ = false;
    float level_ = 0;
};

}  // namespace Feedback
