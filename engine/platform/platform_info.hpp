// What the running platform is: set by the backend at start-up, read by the game.
#pragma once
#include <string>

#include "engine/loop/world.hpp"

namespace eng {

class PlatformInfo : public Service {
public:
    explicit PlatformInfo(World&) {}
    std::string name = "headless";  // "desktop", "web", "headless"
    bool touchInterface = false;    // input comes from a touch screen (or the mouse acts as one)
    int code = 0;                   // platform code reported to analytics
};

}  // namespace eng
