/*
 * Maps a tween's progress from 0 to 1 onto an easing curve, with one formula per curve, and
 * converts curves to and from their names. A curve's enum value is also its index in the name
 * table, so both name look-ups depend on the table keeping the enum's order.
 */
#include <cmath>
#include <iterator>

#include "engine/tween/tween.hpp"

namespace eng {

namespace {

constexpr float PI = 3.14159265358979f;

const char* const EASE_NAMES[] = {
    "Linear", "InQuad",  "OutQuad",   "InOutQuad", "InCubic",    "OutCubic",  "InOutCubic",
    "InSine", "OutSine", "InOutSine", "OutBack",   "OutElastic", "OutBounce",
};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(EASE_NAMES) == static_cast<size_t>(Ease::OutBounce) + 1);

// Four parabolas that meet at 1, because n equals d * d. The second is centred on 1.5 / d; at its
// edges, 0.5 / d away, it gives 0.25 + 0.75 = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float ApplyEase(Ease ease, float t) {
    // The ends are pinned: trigonometric and exponential curves only come close to
    // them in floating point, and a tween must land exactly on its end value.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = 1 - t;
            return 1 - 4 * u * u * u;
        }
        case Ease::InSine:
            return 1 - std::cos(t * PI / 2);
        case Ease::OutSine:
            return std::sin(t * PI / 2);
        case Ease::InOutSine:
            return (1 - std::cos(t * PI)) / 2;
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            // Overshoots on purpose: it peaks near 1.1 at about t = 0.58, then settles back to 1.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::OutElastic: {
            constexpr float c4 = 2 * PI / 3;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        }
        case Ease::OutBounce:
            return OutBounce(t);
    }
    // Reached only by a value outside the enum, which then runs as Linear, matching EaseName.
    return t;
}

// Case matters, and `out` keeps its value when no name matches.
bool EaseFromName(const std::string& name, Ease& out) {
    for (size_t i = 0; i < std::size(EASE_NAMES); ++i)
        if (name == EASE_NAMES[i]) {
            out = static_cast<Ease>(i);
            return true;
        }
    return false;
}

const char* EaseName(Ease ease) {
    auto i = static_cast<size_t>(ease);
    return i < std::size(EASE_NAMES) ? EASE_NAMES[i] : "Linear";
}

}  // namespace eng
