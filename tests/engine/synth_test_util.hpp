// Small helpers for the tests that synthesise clips from inline JSON and measure them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/synth.hpp"

namespace eng::test {

inline std::shared_ptr<AudioClip> Synth(const std::string& text, Problems& problems) {
    return SynthesizeClip(Json::parse(text), "test", "audio/test.json", problems);
}

// A clip that must synthesise without a problem.
inline std::shared_ptr<AudioClip> SynthOk(const std::string& text) {
    Problems problems;
    auto clip = Synth(text, problems);
    EXPECT_TRUE(problems.Empty()) << problems.Report();
    return clip;
}

inline double Rms(const AudioClip& clip, size_t from = 0, size_t to = SIZE_MAX) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < std::min(to, clip.SampleCount()); ++i, ++n)
        sum += static_cast<double>(clip.SampleAt(i)) * clip.SampleAt(i);
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

inline float Peak(const AudioClip& clip, size_t from = 0, size_t to = SIZE_MAX) {
    float peak = 0;
    for (size_t i = from; i < std::min(to, clip.SampleCount()); ++i)
        peak = std::max(peak, std::fabs(clip.SampleAt(i)));
    return peak;
}

}  // namespace eng::test
