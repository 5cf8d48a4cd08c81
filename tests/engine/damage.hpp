// Random damage to a text, for the tests that check a fast reader against the stock one on
// the game's own files: one byte changed to one of `bytes`, dropped or doubled.
#pragma once
#include <random>
#include <string>
#include <string_view>

namespace damage {

inline void OneByte(std::string& text, std::mt19937& rng, std::string_view bytes) {
    const size_t at = rng() % text.size();
    switch (rng() % 3) {
        case 0:
            text[at] = bytes[rng() % bytes.size()];
            break;
        case 1:
            text.erase(at, 1);
            break;
        default:
            text.insert(at, 1, text[at]);
    }
}

}  // namespace damage
