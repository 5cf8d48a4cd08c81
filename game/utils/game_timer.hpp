// GameTimer: pauses the game and steps the global time scale in whole numbers. Its
// operations are for the scene's controls; the game's code does not call them.
#pragma once
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"

namespace Utils {

class GameTimer : public eng::Component {
public:
    static constexpr int DefaultTimeScale = 1;

    void OnCreate() override;
    void SwitchPaused(bool paused);
    void ChangeTimeScale(int change);
    bool Paused() const { return paused_; }
    void SetPaused(bool p) { paused_ = p; }
    int CurrentTimeScale() const { return currentTimeScale; }

    static void Reflect(eng::TypeBuilder<GameTimer>& t) {
        t.Field("minTimeScale", &GameTimer::minTimeScale)
            .Field("maxTimeScale", &GameTimer::maxTimeScale);
        t.Method("Pause", &GameTimer::Pause).Method("Resume", &GameTimer::Resume);
        t.Method("SpeedUp", &GameTimer::SpeedUp).Method("SlowDown", &GameTimer::SlowDown);
    }

    int minTimeScale = 0;
    int maxTimeScale = 0;

private:
    // Parameterless forms for buttons.
    void Pause() { SwitchPaused(true); }
    void Resume() { SwitchPaused(false); }
    void SpeedUp() { ChangeTimeScale(1); }
    void SlowDown() { ChangeTimeScale(-1); }

    int currentTimeScale = 0;
    bool paused_ = false;
};

}  // namespace Utils
