#include "engine/platform/headless/headless.hpp"

#include "engine/platform/platform_info.hpp"

namespace eng {

int HeadlessPlatform::Run(uint64_t frames, const std::function<bool()>& keepGoing) {
    world_.Get<PlatformInfo>().name = "headless";
    for (uint64_t i = 0; frames == 0 || i < frames; ++i) {
        if (world_.ExitRequested()) break;
        if (keepGoing && !keepGoing()) break;
        world_.Frame(frameTime_);
    }
    world_.RaiseBackground(true);
    world_.RaiseQuit();
    return world_.ExitRequested() ? world_.ExitCode() : 0;
}

}  // namespace eng
