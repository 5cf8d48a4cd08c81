/*
 * Drives the world one constant time step after another until the frame count, the callback or the
 * world's exit request ends it.
 */
#include "engine/platform/headless/headless.hpp"

#include <chrono>
#include <thread>

#include "engine/platform/platform_info.hpp"

namespace eng {

int HeadlessPlatform::Run(uint64_t frames, const std::function<bool()>& keepGoing) {
    world_.Get<PlatformInfo>().name = "headless";
    using Clock = std::chrono::steady_clock;
    const auto step =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameTime_));
    auto due = Clock::now();
    for (uint64_t i = 0; frames == 0 || i < frames; ++i) {
        if (world_.ExitRequested()) break;
        if (keepGoing && !keepGoing()) break;
        world_.Frame(frameTime_);
        if (realTime_) {
            // The deadline moves by whole steps, not from the present time, so a late frame is
            // caught up.
            due += step;
            std::this_thread::sleep_until(due);
        }
    }
    world_.RaiseBackground(true);
    world_.RaiseQuit();
    return world_.ExitRequested() ? world_.ExitCode() : 0;
}

}  // namespace eng
