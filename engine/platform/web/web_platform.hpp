// The web backend: the page's canvas with a WebGL 2 context drawn by the same GLES 3
// renderer as the desktop, HTML5 touch, keyboard and mouse events fed into the world's
// input, the page's visibility and unload as the background and quit hooks, and one
// world frame per animation frame of the browser.
#pragma once
#include <string>

#include "engine/loop/world.hpp"

namespace eng {

struct WebOptions {
    std::string canvas = "#canvas";          // CSS selector of the canvas the page provides
    std::string fontPath = "/fonts/ui.atlas";  // the UI atlas baked with the build
    double maxPixelRatio = 2;                // more pixels than this per CSS pixel cost frames
};

// Opens WebGL 2 and starts the browser's frame loop; returns at once, the browser calls
// every frame after that. False when the page cannot show the game (no WebGL 2, or a
// shader that does not build); the page is told why.
bool StartWeb(World& world, const WebOptions& options);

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
