// The headless backend: no window and no sound, a fixed frame time, scripted input.
// Tests, the bot and the benchmarks run on it.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/loop/world.hpp"

namespace eng {

class HeadlessPlatform {
public:
    explicit HeadlessPlatform(World& world, float fps = 60.0f)
        : world_(world), frameTime_(1.0f / fps) {}
    // Runs `frames` frames (0: until `keepGoing` says stop or the world asks to exit),
    // then raises the quit hook.
    int Run(uint64_t frames, const std::function<bool()>& keepGoing = {});
    float FrameTime() const { return frameTime_; }
    // Frames at the pace of the wall clock instead of as fast as they go (a watched
    // folder's saves arrive in real time).
    void SetRealTime(bool on) { realTime_ = on; }

private:
    World& world_;
    float frameTime_;
    bool realTime_ = false;
};

}  // namespace eng
