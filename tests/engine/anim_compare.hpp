// Clips compared to the bit: the tests of the controller's ways of loading a file each
// check that they build exactly what the full reader builds.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/clip.hpp"

namespace anim_compare {

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every difference between two clips, as text ("" when they are the same).
inline std::string ClipDifferences(const eng::AnimClip& x, const eng::AnimClip& y) {
    std::string out;
    if (x.name != y.name || x.loop != y.loop ||
        std::memcmp(&x.length, &y.length, sizeof(float)) != 0 || x.tracks.size() != y.tracks.size())
        out += "clip " + x.name + "; ";
    for (size_t t = 0; t < std::min(x.tracks.size(), y.tracks.size()); ++t) {
        const eng::AnimTrack &p = x.tracks[t], &q = y.tracks[t];
        if (p.path != q.path || p.property != q.property || p.interpolation != q.interpolation ||
            !SameBits(p.times, q.times) || !SameBits(p.values, q.values) ||
            !SameBits(p.slopes, q.slopes))
            out += "clip " + x.name + " track " + p.path + "; ";
    }
    return out;
}

}  // namespace anim_compare
