// When sound clips are synthesised: a loaded clip knows its length but is made on first
// read, the same samples as at once; made a slice at a time, still the same samples; a
// headless level makes none; the background worker makes every clip loaded before and
// after it starts, never twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/audio/synth.hpp"
#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/resources/content.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"

namespace {

eng::WorldConfig FixtureWorld() {
    eng::WorldConfig c;
    c.contentRoots = {std::string(ERADASH_FIXTURES) + "/audio"};
    return c;
}

// The clip as SynthesizeClip makes it from the same file, all at once.
std::shared_ptr<eng::AudioClip> Eager(eng::World& world, const std::string& name) {
    auto text = world.content.ReadText("audio/" + name + ".json");
    EXPECT_TRUE(text) << name;
    if (!text) return nullptr;
    eng::Problems problems;
    auto clip = eng::SynthesizeClip(eng::Json::parse(*text), name, name, problems);
    EXPECT_TRUE(clip) << problems.Report();
    return clip;
}

void ExpectSameSamples(const eng::AudioClip& lazy, const eng::AudioClip& eager) {
    EXPECT_EQ(lazy.sampleRate, eager.sampleRate) << lazy.name;
    EXPECT_EQ(lazy.format, eager.format) << lazy.name;
    EXPECT_EQ(lazy.Pcm16(), eager.pcm16) << lazy.name;
    EXPECT_EQ(lazy.PcmFloat(), eager.pcmFloat) << lazy.name;
}

TEST(AudioClipSynthesis, ALoadedClipKnowsItsLengthAndIsMadeOnFirstRead) {
    eng::World world(FixtureWorld());
    for (const char* name : {"beep", "boop", "short_song"}) {
        std::string error;
        auto clip = eng::AudioClip::LoadAsset(world, name, error);
        ASSERT_TRUE(clip) << error;
        auto eager = Eager(world, name);
        ASSERT_TRUE(eager);
        EXPECT_FALSE(clip->Synthesised()) << name << ": loading made the samples";
        EXPECT_EQ(clip->SampleCount(), eager->SampleCount()) << name;
        EXPECT_FLOAT_EQ(clip->Length(), eager->Length()) << name;
        EXPECT_FALSE(clip->Synthesised()) << name << ": asking the length made the samples";

        const size_t middle = eager->SampleCount() / 2;
        EXPECT_EQ(clip->SampleAt(middle), eager->SampleAt(middle)) << name;
        EXPECT_TRUE(clip->Synthesised()) << name;
        ExpectSameSamples(*clip, *eager);
        EXPECT_EQ(clip->SampleAt(clip->SampleCount()), 0.0f) << "past the end reads silence";
    }
}

TEST(AudioClipSynthesis, AClipMadeASliceAtATimeHasTheSameSamples) {
    // Echoes that wrap round a loop (echo_loop) or stop at the end (echo_tail), noise
    // carried from note to note, detuned and filtered notes, a repeated start; and the
    // game's own songs.
    struct Case {
        const char* name;
        bool fixture;
    };
    const Case CASES[] = {{"echo_loop", true}, {"echo_tail", true},  {"short_song", true},
                          {"beep", true},      {"stone_age", false}, {"coin", false}};
    for (const Case& c : CASES) {
        // Down to a note or a sample per slice for the small clips.
        std::vector<size_t> works = {4096, 100000};
        if (c.fixture) works.insert(works.begin(), {1, 777});
        for (size_t work : works) {
            eng::World world(c.fixture ? FixtureWorld() : eng::WorldConfig{});
            std::string error;
            auto clip = eng::AudioClip::LoadAsset(world, c.name, error);
            ASSERT_TRUE(clip) << error;
            auto eager = Eager(world, c.name);
            ASSERT_TRUE(eager);
            int slices = 1;
            while (!clip->SynthesiseSome(work)) {
                EXPECT_FALSE(clip->Synthesised()) << c.name;
                ASSERT_LT(++slices, 10000000) << c.name << ": never done";
            }
            EXPECT_TRUE(clip->Synthesised()) << c.name;
            if (work < 1000) {
                EXPECT_GT(slices, 3) << c.name << ": made in one piece";
            }
            ExpectSameSamples(*clip, *eager);
            EXPECT_TRUE(clip->SynthesiseSome(work)) << "a made clip stays made";
        }
    }
    // Read half-way through: the rest is made at once, and nothing is made twice.
    eng::World world;
    std::string error;
    auto clip = eng::AudioClip::LoadAsset(world, "stone_age", error);
    ASSERT_TRUE(clip) << error;
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(clip->SynthesiseSome(500));
    ExpectSameSamples(*clip, *Eager(world, "stone_age"));
}

TEST(AudioClipSynthesis, AClipStoppedAnywhereIsFinishedAtOnceWithTheSameSamples) {
    // The first tap reads the song the page is still making a slice at a time: wherever
    // the slices stopped (zeroing, notes, the dry mix, an echo, the final mix, storing),
    // the rest is made at once, in a few calls, and the samples are the same.
    for (const char* name : {"echo_loop", "echo_tail"}) {
        eng::World world(FixtureWorld());
        auto text = world.content.ReadText(std::string("audio/") + name + ".json");
        ASSERT_TRUE(text) << name;
        eng::Problems problems;
        auto plan = eng::PlanClip(eng::Json::parse(*text), name, problems);
        ASSERT_TRUE(plan) << problems.Report();
        auto eager = Eager(world, name);
        ASSERT_TRUE(eager);
        constexpr size_t SLICE = 50;
        size_t slices = 0;
        for (auto render = plan->start(); !render->Step(SLICE);) ++slices;
        ASSERT_GT(slices, 20u) << name;
        for (size_t k = 0; k <= slices; k += std::max<size_t>(1, slices / 40)) {
            auto render = plan->start();
            for (size_t i = 0; i < k; ++i) render->Step(SLICE);
            int calls = 1;
            while (!render->Step(SIZE_MAX))
                ASSERT_LT(++calls, 200) << name << " after " << k << " slices: no progress";
            auto made =
                eng::AudioClip::FromSamples(name, plan->sampleRate, render->Take(), plan->format);
            ExpectSameSamples(*made, *eager);
        }
        // The same through the clip, storing its samples included.
        for (int k : {1, 10, 100, 1000, 5000}) {
            std::string error;
            eng::World fresh(FixtureWorld());
            auto clip = eng::AudioClip::LoadAsset(fresh, name, error);
            ASSERT_TRUE(clip) << error;
            for (int i = 0; i < k && !clip->SynthesiseSome(SLICE); ++i) {
            }
            ExpectSameSamples(*clip, *eager);
        }
    }
}

TEST(AudioClipSynthesis, AHeadlessLevelPlayedToItsEndMakesNoSound) {
    eng::World world;
    world.Get<eng::PlatformInfo>().name = "headless";
    ASSERT_TRUE(Game::Boot(world, "Level 1").ok);
    Game::BotOptions options;
    options.printSummary = false;
    auto& bot = world.Get<Game::Bot>();
    bot.Start(options);
    while (!bot.Done() && world.time.frameCount < 60 * 90) world.Frame(1.0f / 60.0f);

    auto* null = world.Get<eng::Audio>().Null();
    ASSERT_NE(null, nullptr);
    EXPECT_GT(null->played.size(), 3u) << "the run should have started sounds";
    const auto& loaded = world.Get<eng::AudioClipCache>().Loaded();
    EXPECT_GT(loaded.size(), 3u);
    for (const auto& [name, clip] : loaded)
        EXPECT_FALSE(clip->Synthesised()) << name << " was synthesised on a headless run";
}

TEST(AudioClipSynthesis, TheBackgroundWorkerMakesClipsLoadedBeforeAndAfterItStarts) {
    eng::World world(FixtureWorld());
    auto& cache = world.Get<eng::AudioClipCache>();
    std::string error;
    auto before = eng::AudioClip::LoadAsset(world, "short_song", error);
    ASSERT_TRUE(before) << error;
    cache.SynthesiseInBackground(true);
    auto after = eng::AudioClip::LoadAsset(world, "beep", error);
    ASSERT_TRUE(after) << error;
    // The main thread may read a clip while the worker is making it: one of them makes
    // it, the other waits, and both see the same samples.
    auto raced = eng::AudioClip::LoadAsset(world, "minute_song", error);
    ASSERT_TRUE(raced) << error;
    auto eagerRaced = Eager(world, "minute_song");
    ASSERT_TRUE(eagerRaced);
    ExpectSameSamples(*raced, *eagerRaced);

    cache.WaitForBackground();
    for (const auto& clip : {before, after, raced}) EXPECT_TRUE(clip->Synthesised()) << clip->name;
    ExpectSameSamples(*before, *Eager(world, "short_song"));
    ExpectSameSamples(*after, *Eager(world, "beep"));

    // Turned off, the next clip waits for its first read again.
    cache.SynthesiseInBackground(false);
    auto later = eng::AudioClip::LoadAsset(world, "boop", error);
    ASSERT_TRUE(later) << error;
    cache.WaitForBackground();
    EXPECT_FALSE(later->Synthesised());
}

TEST(AudioClipSynthesis, AWorldEndsWhileItsWorkerIsBusy) {
    // The worker is stopped and joined with the world; the clips it did not reach are
    // still made on their first read.
    std::shared_ptr<const eng::AudioClip> kept;
    {
        eng::World world(FixtureWorld());
        std::string error;
        for (const char* name : {"minute_song", "short_song", "beep", "boop"}) {
            auto clip = eng::AudioClip::LoadAsset(world, name, error);
            ASSERT_TRUE(clip) << error;
            if (!kept) kept = clip;
        }
        world.Get<eng::AudioClipCache>().SynthesiseInBackground(true);
    }
    ASSERT_TRUE(kept);
    EXPECT_GT(kept->SampleCount(), 0u);
    EXPECT_EQ(kept->Pcm16().size() + kept->PcmFloat().size(), kept->SampleCount());
}

}  // namespace
