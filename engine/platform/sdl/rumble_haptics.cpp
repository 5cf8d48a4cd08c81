/*
 * Turns each haptic kind into a two-motor rumble on a single controller, opened by a hot-plug
 * event or by the first Play that finds none.
 */
#include "engine/platform/sdl/rumble_haptics.hpp"

namespace eng {

RumbleHaptics::Impulse RumbleHaptics::For(HapticKind kind) {
    // A rumble is one pulse: the phone's rhythms become strength and length.
    switch (kind) {
        case HapticKind::Light:
            return {0x2000, 0x4000, 40};
        case HapticKind::Medium:
            return {0x5000, 0x7000, 70};
        case HapticKind::Selection:
            return {0, 0x3000, 25};
        case HapticKind::Success:
            return {0x3000, 0xA000, 150};
        case HapticKind::Failure:
            return {0xC000, 0x2000, 300};
    }
    return {0, 0, 0};
}

void RumbleHaptics::Play(HapticKind kind) {
    if (!pad_) OpenFirst();
    if (!pad_) return;
    Impulse i = For(kind);
    // SDL returns 0 when it accepts the rumble; otherwise until_ keeps its old value. Success
    // played at tick 1000 gives 1150.
    if (SDL_GameControllerRumble(pad_, i.low, i.high, i.ms) == 0) until_ = SDL_GetTicks() + i.ms;
}

void RumbleHaptics::OnEvent(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED && !pad_) {
        // Here `which` is a device index; on removal it is an instance id, hence the comparison
        // below.
        pad_ = SDL_GameControllerOpen(e.cdevice.which);
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED && pad_ &&
               SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
    }
}

void RumbleHaptics::OpenFirst() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // A controller that fails to open leaves pad_ null, so the search goes on.
    for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
        if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
}

void RumbleHaptics::Close() {
    if (pad_) SDL_GameControllerClose(pad_);
    // Null keeps the destructor's Close from closing it twice.
    pad_ = nullptr;
}

}  // namespace eng
