// The soundtracks of the eras, listened to by numbers: each look has a song of its own, of
// 30 to 60 s, that never clips, has no DC offset, and joins its next pass where the music
// manager restarts it without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/audio/audio_clip.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"
#include "game/audio/music_manager.hpp"

namespace {

namespace fs = std::filesystem;

struct Look {
    std::string prefab, music;
};

std::vector<Look> ShippedLooks() {
    std::vector<Look> looks;
    for (const auto& e :
         fs::directory_iterator(eng::ContentStore::DefaultRoot() + "/prefabs/scenery")) {
        std::ifstream in(e.path());
        auto doc = eng::Json::parse(in);
        looks.push_back({e.path().filename().string(),
                         doc["components"]["SceneryLook"].value("music", std::string())});
    }
    std::sort(looks.begin(), looks.end(), [](auto& a, auto& b) { return a.prefab < b.prefab; });
    return looks;
}

TEST(EraMusic, EveryLookHasASongOfItsOwn) {
    auto looks = ShippedLooks();
    ASSERT_EQ(looks.size(), 5u);
    std::set<std::string> songs;
    for (const auto& look : looks) {
        EXPECT_FALSE(look.music.empty()) << look.prefab << " names no music";
        EXPECT_NE(look.music, "soundtrack") << look.prefab << " plays the default song";
        songs.insert(look.music);
    }
    EXPECT_EQ(songs.size(), looks.size()) << "two looks share a song";
}

TEST(EraMusic, SongsJoinCleanlyAndStayBelowFullScale) {
    eng::World world;
    world.content.SetRoots({eng::ContentStore::DefaultRoot()});
    for (const auto& look : ShippedLooks()) {
        const std::string& name = look.music;
        std::string error;
        auto clip = eng::AudioClip::LoadAsset(world, name, error);
        ASSERT_TRUE(clip) << error;
        const size_t n = clip->SampleCount();
        const auto lead = static_cast<size_t>(Audio::MusicManager::RESTART_LEAD * clip->sampleRate);
        const auto fade = static_cast<size_t>(Audio::MusicManager::CROSSFADE * clip->sampleRate);
        // What plays before the next pass takes over: the loop proper.
        const double loopSeconds = static_cast<double>(n - lead) / clip->sampleRate;
        EXPECT_GE(loopSeconds, 30.0) << name;
        EXPECT_LE(loopSeconds, 60.0) << name;

        std::vector<float> s(n);
        double sum = 0, squares = 0;
        float peak = 0;
        for (size_t i = 0; i < n; ++i) {
            s[i] = clip->SampleAt(i);
            sum += s[i];
            squares += static_cast<double>(s[i]) * s[i];
            peak = std::max(peak, std::fabs(s[i]));
        }
        EXPECT_LT(peak, 0.95f) << name << " clips or nearly does";
        EXPECT_GT(std::sqrt(squares / static_cast<double>(n)), 0.05) << name << " is too quiet";
        EXPECT_LT(std::fabs(sum / static_cast<double>(n)), 0.005) << name << " has a DC offset";

        // The next pass starts RESTART_LEAD before the end and fades in over CROSSFADE: the
        // two passes must be the same sound there, or the join is heard as a smear.
        const size_t restart = n - lead;
        size_t differ = 0;
        for (size_t k = 0; k < fade; ++k) differ += s[restart + k] != s[k];
        EXPECT_EQ(differ, 0u) << name << ": the end does not repeat the start";
        // And no click where the loop wraps: the step there is an ordinary one.
        std::vector<float> steps(restart - 1);
        for (size_t i = 0; i + 1 < restart; ++i) steps[i] = std::fabs(s[i + 1] - s[i]);
        auto at = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 999 / 1000);
        std::nth_element(steps.begin(), at, steps.end());
        EXPECT_LE(std::fabs(s[0] - s[restart - 1]), *at) << name << " clicks at its loop";
    }
}

}  // namespace
