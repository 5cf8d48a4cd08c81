#include "engine/platform/web/web_haptics.hpp"

#include <emscripten/emscripten.h>

namespace eng {

namespace {

// clang-format off
EM_JS(void, eradash_vibrate, (const int* pattern, int count), {
    if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") return;
    // Before the first tap the browser refuses (and complains in the console).
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    var p = [];
    for (var i = 0; i < count; ++i) p.push(HEAP32[(pattern >> 2) + i]);
    try {
        navigator.vibrate(p);
    } catch (e) {
    }
});
// clang-format on

}  // namespace

std::vector<int> WebHaptics::Pattern(HapticKind kind) {
    // A phone's motor needs about 10 ms to be felt at all; success and failure are told
    // apart by rhythm, not length.
    switch (kind) {
        case HapticKind::Light:
            return {10};
        case HapticKind::Medium:
            return {25};
        case HapticKind::Selection:
            return {6};
        case HapticKind::Success:
            return {15, 60, 25};
        case HapticKind::Failure:
            return {40, 50, 40, 50, 40};
    }
    return {};
}

void WebHaptics::Play(HapticKind kind) {
    std::vector<int> p = Pattern(kind);
    if (!p.empty()) eradash_vibrate(p.data(), static_cast<int>(p.size()));
}

}  // namespace eng
