// The order sounds are made in ahead of use: what is sounding first, then the rest
// shortest first, each once, and nothing once all are made.
#include "engine/audio/clip_schedule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/loop/world.hpp"

namespace {

TEST(ClipSchedule, SoundingFirstThenShortestFirstEachOnce) {
    eng::WorldConfig config;
    config.contentRoots = {std::string(ERADASH_FIXTURES) + "/audio"};
    eng::World world(config);
    std::vector<std::shared_ptr<const eng::AudioClip>> clips;
    for (const char* name : {"minute_song", "beep", "short_song", "boop"}) {
        std::string error;
        clips.push_back(eng::AudioClip::LoadAsset(world, name, error));
        ASSERT_TRUE(clips.back()) << error;
    }
    auto& cache = world.Get<eng::AudioClipCache>();
    // The long song is playing; a voice whose clip is already made does not count.
    clips[1]->Synthesise();
    std::vector<eng::VoiceState> sounding(2);
    sounding[0].clip = clips[1];
    sounding[1].clip = clips[0];

    std::vector<std::shared_ptr<const eng::AudioClip>> made;
    while (auto next = eng::NextClipToSynthesise(cache, sounding)) {
        ASSERT_LT(made.size(), clips.size()) << next->name << " again";
        EXPECT_FALSE(next->Synthesised()) << next->name;
        next->Synthesise();
        made.push_back(next);
    }
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->name, "minute_song");
    EXPECT_LE(made[1]->SampleCount(), made[2]->SampleCount())
        << made[1]->name << " before " << made[2]->name;
    for (const auto& clip : clips) EXPECT_TRUE(clip->Synthesised()) << clip->name;
}

}  // namespace
