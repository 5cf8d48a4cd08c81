// The web backend: the page's canvas with a WebGL 2 context drawn by the same GLES 3
// renderer as the desktop, HTML5 touch, keyboard and mouse events fed into the world's
// input, the page's visibility and unload as the background and quit hooks, and one
// world frame per animation frame of the browser.
//
// Start-up comes in steps, each its own task of the browser, so that none of them holds
// the page for long: the WebGL context, then the game's own boot (content and the first
// scene, a few objects per step), then the renderer a piece at a time (shaders, meshes, the UI
// font), then the frames; after the first frame the sounds are made, a slice of a clip per task.
// Sound starts at the first tap, click or key: phones play nothing before one, and creating the
// browser's audio context is one of the heaviest things a page can do at start-up.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/loop/world.hpp"

namespace eng {

struct WebOptions {
    std::string canvas = "#canvas";            // CSS selector of the canvas the page provides
    std::string fontPath = "/fonts/ui.atlas";  // the UI atlas baked with the build
    double maxPixelRatio = 2;                  // more pixels than this per CSS pixel cost frames
};

// The game's boot, which loads what the first frame shows, in steps: each call goes on
// until `more` says to stop. Nothing while there is more to do; then an empty string when
// it went well, else the reason the game cannot start, shown to the player.
using WebBoot = std::function<std::optional<std::string>(const std::function<bool()>& more)>;

// Returns at once; the steps above follow as tasks of their own, then the browser calls
// every frame. A step that fails (no WebGL 2, the boot, a shader that does not build)
// stops the start-up there and tells the page why.
void StartWeb(World& world, const WebOptions& options, WebBoot boot);

// The page's own signals, read once at start-up.
namespace WebPage {
// True on phones and tablets (a touch screen as the main pointer).
bool IsTouchDevice();
// The integer value of ?name=N in the page's address; `def` when absent or not a number.
int Flag(const char* name, int def);
// The value of ?name=word: lower-case letters, digits, '-' and '_' only, at most 32 of
// them; empty when absent or anything else.
std::string Word(const char* name);
// Tells the page that the game cannot start, with the reason to show the player.
void Fail(const std::string& message);
}  // namespace WebPage

}  // namespace eng
