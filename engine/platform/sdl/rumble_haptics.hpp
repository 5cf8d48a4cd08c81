// Haptics on the desktop: a game controller's rumble, when one is connected, plays the
// impulses a phone would vibrate. Without a controller the impulses go nowhere.
#pragma once
#include <SDL2/SDL.h>

#include "engine/haptics/haptics.hpp"

namespace eng {

class RumbleHaptics : public HapticsBackend {
public:
    struct Impulse {
        uint16_t low, high;  // motor strengths
        uint32_t ms;
    };
    static Impulse For(HapticKind kind);

    ~RumbleHaptics() override { Close(); }
    void Play(HapticKind kind) override;
    // Controller hot-plug events from the desktop's event loop.
    void OnEvent(const SDL_Event& e);
    // Lets go of the controller (before SDL shuts down).
    void Close();
    // A rumble played may still be under way at `now` (SDL_GetTicks): SDL ends it in its
    // controller update, which must then run every frame.
    bool Rumbling(uint32_t now) const { return pad_ && static_cast<int32_t>(until_ - now) >= 0; }

private:
    void OpenFirst();
    SDL_GameController* pad_ = nullptr;
    uint32_t until_ = 0;  // SDL_GetTicks when the last rumble ends
};

}  // namespace eng
