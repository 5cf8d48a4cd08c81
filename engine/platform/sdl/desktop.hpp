// The desktop backend: an SDL2 window with an OpenGL ES 3.0 context, its events fed
// into the world's input, and the frame loop. Focus loss or minimising raises the
// background hook and stops the game's clock until the window is back; closing the
// window raises the quit hook.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "engine/loop/world.hpp"

namespace eng {

struct DesktopOptions {
    glm::ivec2 windowSize{540, 960};  // logical size; a high-DPI screen gets more pixels
    // Stop after this many frames (0: when `keepGoing` says so or the window closes).
    uint64_t frames = 0;
    std::function<bool()> keepGoing;
    // A PNG of the last frame drawn. With it (or with `frames`) every frame counts 1/60 s,
    // so frame N shows the same moment on any machine.
    std::string screenshot;
    bool vsync = true;
    bool stats = false;  // print frames per second, CPU time and draw calls on exit
    // A designer's window beside an editor keeps playing while the editor has the focus;
    // a player's pauses.
    bool pauseOnFocusLoss = true;
};

// Runs until the window closes, the world asks to exit or the frames are done. Returns
// the process exit code: 2 when no display can be opened, 1 when the GL context or the
// shaders fail (with the driver's log), else the world's exit code.
int RunDesktop(World& world, const DesktopOptions& options);

// "540x960" -> {540, 960}; false for anything else or sizes outside 64..16384.
bool ParseWindowSize(const std::string& text, glm::ivec2& size);

}  // namespace eng
