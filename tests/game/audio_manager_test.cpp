// The sound desk: switches and their stored settings, the music crossfade, master
// volume and sound-effect volumes.
#include <cmath>

#include "engine/log/log.hpp"
#include "engine/object/scene_object.hpp"
#include "tests/game/audio_fixture.hpp"

using audiotest::AudioTest;

namespace {

using AudioManagerTest = AudioTest;

TEST_F(AudioManagerTest, FirstLaunchTurnsBothSwitchesOnAndStoresThem) {
    Audio::AudioManager& desk = BuildDesk(0.4f);
    EXPECT_TRUE(desk.MusicActive);
    EXPECT_TRUE(desk.SfxActive);
    // The keys are checked first, because GetInt on a missing key gives a default that says
    // nothing about what was stored.
    ASSERT_TRUE(world.prefs.HasKey("MusicOn") && world.prefs.HasKey("SfxOn"));
    EXPECT_EQ(world.prefs.GetInt("MusicOn"), 1);
    EXPECT_EQ(world.prefs.GetInt("SfxOn"), 1);

    const char* names[] = {"Music Source 1", "Music Source 2"};
    for (int i = 0; i < 2; ++i) {
        eng::AudioSource* s = desk.MusicSource(i);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Name(), names[i]);
        EXPECT_EQ(s->GetTransform().Parent(), &desk.GetTransform());
        // Both music sources start at the master volume, although nothing plays yet.
        EXPECT_FLOAT_EQ(s->volume, 0.4f);
        EXPECT_FALSE(s->mute);
    }
    ASSERT_TRUE(desk.Sfx2DSource());
    EXPECT_EQ(desk.Sfx2DSource()->Name(), "2D Sfx Source");
    EXPECT_EQ(desk.Sfx2DSource()->GetTransform().Parent(), &desk.GetTransform());
}

TEST_F(AudioManagerTest, StoredSwitchesAreReadBackAndWrittenAgain) {
    struct Case {
        const char* what;
        std::function<void(eng::Prefs&)> store;
        bool music, sfx;
    };
    // A key that a case leaves out counts as on, as the music does in "sounds off". A stored value
    // is on when it is the number 1: 2, -1 and the text "1" all read as off.
    const Case cases[] = {
        {"music off, sounds on",
         [](eng::Prefs& p) {
             p.SetInt("MusicOn", 0);
             p.SetInt("SfxOn", 1);
         },
         false, true},
        {"sounds off", [](eng::Prefs& p) { p.SetInt("SfxOn", 0); }, true, false},
        {"only exactly 1 is on",
         [](eng::Prefs& p) {
             p.SetInt("MusicOn", 2);
             p.SetInt("SfxOn", -1);
         },
         false, false},
        {"a text where a number belongs", [](eng::Prefs& p) { p.SetString("MusicOn", "1"); }, false,
         true},
    };
    for (const auto& c : cases) {
        eng::World w(audiotest::Config());
        // The settings go in before the scene is committed, because the desk has taken its
        // switches from them by the time Commit returns.
        c.store(w.prefs);
        eng::Json doc = {{"objects", eng::Json::array({DeskObject(0.2f)})}};
        auto built = eng::BuildSceneDocument(w, doc, "scenes/audio_test.json");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        w.Commit(std::move(built), nullptr, nullptr);
        auto& desk = *Audio::AudioManager::Registered();
        EXPECT_EQ(desk.MusicActive, c.music) << c.what;
        EXPECT_EQ(desk.SfxActive, c.sfx) << c.what;
        // The default of -9 matches neither expected value, so a key that was not written back
        // fails here.
        EXPECT_EQ(w.prefs.GetInt("MusicOn", -9), c.music ? 1 : 0) << c.what;
        EXPECT_EQ(w.prefs.GetInt("SfxOn", -9), c.sfx ? 1 : 0) << c.what;
        EXPECT_EQ(desk.MusicSource(0)->mute, !c.music) << c.what;
        EXPECT_EQ(desk.MusicSource(1)->mute, !c.music) << c.what;

        // Muted music still plays, silently.
        std::string error;
        // The first song goes to the second source, which is why source 1 is asked whether it
        // plays. A muted source that had been stopped instead would have no song to bring back
        // when the switch is turned on.
        desk.PlayMusic(eng::AudioClip::LoadAsset(w, "minute_song", error), 0);
        EXPECT_TRUE(desk.MusicSource(1)->IsPlaying()) << c.what;
        desk.PlaySound2D("beep");
        desk.PlaySound("beep", {0, 0, 0});
        auto& played = w.Get<eng::Audio>().Null()->played;
        // Counted by clip name, so a record of the song cannot disturb the result. With sounds on
        // there are two: one flat and one positional.
        long beeps =
            std::count_if(played.begin(), played.end(), [](auto& r) { return r.clip == "beep"; });
        EXPECT_EQ(beeps, c.sfx ? 2 : 0) << c.what;
    }
}

TEST_F(AudioManagerTest, CrossfadeOverTwoSecondsTakesAbout120Frames) {
    Audio::AudioManager& desk = BuildDesk(0.5f);
    Frames(1);
    desk.PlayMusic(Clip("minute_song"), 0);
    EXPECT_EQ(desk.ActiveMusicSourceIndex(), 1) << "the first song goes to the second source";
    Frames(2);
    // Named for their part in the second fade. The sources take turns, so the song on source 1
    // fades out while the next one comes in on source 0.
    eng::AudioSource& in = *desk.MusicSource(0);
    eng::AudioSource& out = *desk.MusicSource(1);
    EXPECT_FLOAT_EQ(out.volume, 0.5f);

    desk.PlayMusic(Clip("short_song"), 2);
    EXPECT_EQ(desk.ActiveMusicSourceIndex(), 0);
    EXPECT_TRUE(in.IsPlaying());
    // Two seconds at 60 frames are 120 steps, so the first one reaches 0.5 / 120, about 0.0042.
    // The tolerance is small enough to tell that from no step and from two.
    EXPECT_NEAR(in.volume, 0.5f / 120, 1e-4) << "the first step runs inside PlayMusic";
    int frames = 0;
    // The comparison is exact, so the fade must land on its end values and not merely come close.
    // The limit of 400 frames keeps a fade that never arrives from hanging the test.
    while (!(in.volume == 0.5f && out.volume == 0.0f) && frames < 400) {
        // One step ran inside PlayMusic and 59 in frames, which makes 60 of 120. Both sources are
        // then at half of 0.5, which is 0.25.
        if (frames == 59) {
            EXPECT_NEAR(in.volume, 0.25f, 0.01f);
            EXPECT_NEAR(out.volume, 0.25f, 0.01f);
            // A paused game holds the fade where it is.
            world.time.timeScale = 0;
            float held = in.volume;
            // These 30 frames are not added to the count, so the total below still measures
            // running time alone.
            Frames(30);
            EXPECT_FLOAT_EQ(in.volume, held);
            world.time.timeScale = 1;
        }
        Frames(1);
        ++frames;
    }
    // One of the 120 steps is already done before the loop, which leaves about 119. The range
    // allows for rounding in the summed frame times.
    EXPECT_GE(frames, 118);
    EXPECT_LE(frames, 121);
    EXPECT_TRUE(out.IsPlaying()) << "the faded source keeps playing";
    EXPECT_EQ(out.volume, 0.0f);
    Frames(60);
    EXPECT_EQ(in.volume, 0.5f);
    EXPECT_EQ(out.volume, 0.0f);
}

TEST_F(AudioManagerTest, FadeOfNoLengthSetsTheFinalVolumesInItsFirstStep) {
    struct Case {
        const char* what;
        float duration, timeScale;
    };
    // A length of zero cannot be divided by, and with the clock stopped the elapsed time is zero
    // as well, so 0 / 0 would give no usable volume. A negative length has to end at once too, not
    // run backwards.
    const Case cases[] = {
        {"while the clock runs", 0, 1}, {"while the game is paused", 0, 0}, {"negative", -1, 1}};
    for (const auto& c : cases) {
        eng::World w(audiotest::Config());
        eng::Json doc = {{"objects", eng::Json::array({DeskObject(0.6f)})}};
        auto built = eng::BuildSceneDocument(w, doc, "scenes/audio_test.json");
        ASSERT_TRUE(built.Ok());
        w.Commit(std::move(built), nullptr, nullptr);
        auto& desk = *Audio::AudioManager::Registered();
        w.time.timeScale = c.timeScale;
        w.Frame(1 / 60.f);
        std::string error;
        desk.PlayMusic(eng::AudioClip::LoadAsset(w, "minute_song", error), c.duration);
        // Read before another frame runs, so the final volumes must already be set when PlayMusic
        // returns.
        EXPECT_EQ(desk.MusicSource(1)->volume, 0.6f) << c.what;
        EXPECT_EQ(desk.MusicSource(0)->volume, 0.0f) << c.what;
        for (int i = 0; i < 5; ++i) w.Frame(1 / 60.f);
        EXPECT_EQ(desk.MusicSource(1)->volume, 0.6f) << c.what;
        // Correct volumes alone would not show a fade that keeps running and setting them again.
        // No routine may be left, even in the paused case, where game time never moves on.
        EXPECT_EQ(w.routines.Count(), 0u) << c.what << ": the fade never ends";
    }
}

TEST_F(AudioManagerTest, TurnActiveReplacesTheMasterVolumeAndLeavesTheSwitches) {
    // Starting with the music switched off shows that TurnActive(true) unmutes the music sources
    // whatever the switch says.
    world.prefs.SetInt("MusicOn", 0);
    Audio::AudioManager& desk = BuildDesk(0.3f);
    desk.TurnActive(true);
    // The volume becomes 1, not the 0.3 the desk was built with. A caller that wants the earlier
    // level back has to keep it and set it again.
    EXPECT_EQ(desk.VolumePercent(), 1.0f);
    EXPECT_FALSE(desk.MusicSource(0)->mute);
    EXPECT_FALSE(desk.MusicSource(1)->mute);
    EXPECT_FALSE(desk.Sfx2DSource()->mute);
    EXPECT_FALSE(desk.MusicActive) << "the switch is not TurnActive's";
    EXPECT_EQ(world.prefs.GetInt("MusicOn"), 0);

    // Turning off sets the volume to 0 and mutes all three sources, but the stored switches stay
    // as they were.
    desk.TurnActive(false);
    EXPECT_EQ(desk.VolumePercent(), 0.0f);
    EXPECT_TRUE(desk.MusicSource(0)->mute && desk.MusicSource(1)->mute && desk.Sfx2DSource()->mute);
    EXPECT_TRUE(desk.SfxActive);
    EXPECT_EQ(world.prefs.GetInt("SfxOn"), 1);
}

TEST_F(AudioManagerTest, SoundVolumesFollowTheMasterVolume) {
    Audio::AudioManager& desk = BuildDesk(0.2f);
    const glm::vec3 at{3, 0, 12};
    struct Case {
        const char* what;
        std::function<void()> play;
        float volume;
        bool positional;
    };
    // Positional sounds are multiplied by POSITIONAL_BOOST, which is 5 by these numbers: 0.2 * 5 =
    // 1.0, and half of that is 0.5. Flat sounds get the plain master volume, 0.2, or 0.1 at half.
    const Case cases[] = {
        {"positional", [&] { desk.PlaySound("beep", at); }, 1.0f, true},
        {"positional, half volume", [&] { desk.PlaySound("beep", at, 0.5f); }, 0.5f, true},
        {"flat", [&] { desk.PlaySound2D("beep"); }, 0.2f, false},
        {"flat, half volume", [&] { desk.PlaySound2D("beep", 0.5f); }, 0.1f, false},
    };
    for (const auto& c : cases) {
        Null().played.clear();
        c.play();
        ASSERT_EQ(Null().played.size(), 1u) << c.what;
        const auto& r = Null().played[0];
        EXPECT_EQ(r.clip, "beep") << c.what;
        EXPECT_EQ(r.label, "beep") << c.what;
        EXPECT_NEAR(r.volume, c.volume, 1e-6) << c.what;
        EXPECT_EQ(r.positional, c.positional) << c.what;
        if (c.positional)
            EXPECT_EQ(r.position, at) << c.what;
        else
            EXPECT_EQ(r.source, "2D Sfx Source") << c.what;
    }
    // Two flat sounds overlap on the one source.
    desk.PlaySound2D("beep");
    // The two flat cases of the table are still sounding, since no frame has run since then, and
    // this one makes three.
    EXPECT_EQ(desk.Sfx2DSource()->OneShotCount(), 3);
}

TEST_F(AudioManagerTest, SoundsNeedTheSwitchAndAGroupWithClips) {
    Audio::AudioManager& desk = BuildDesk(0.5f);
    // Capture starts after the desk is built, so messages from building are not counted. An
    // unknown group and an empty one must both pass without a sound and without a log entry.
    eng::LogCapture log;
    desk.PlaySound("nothing", {0, 0, 0});
    desk.PlaySound2D("none");
    desk.PlaySound("none", {0, 0, 0}, 2);
    EXPECT_TRUE(Null().played.empty());
    EXPECT_TRUE(log.Records().empty());

    // Called by name, and the setting is stored at once, so it can be checked without running a
    // frame.
    ASSERT_TRUE(desk.CallMethod("ToggleSfx"));
    EXPECT_FALSE(desk.SfxActive);
    EXPECT_EQ(world.prefs.GetInt("SfxOn"), 0);
    desk.PlaySound("beep", {0, 0, 0});
    desk.PlaySound2D("beep", 1);
    EXPECT_TRUE(Null().played.empty());
    ASSERT_TRUE(desk.CallMethod("ToggleSfx"));
    EXPECT_EQ(world.prefs.GetInt("SfxOn"), 1);
    desk.PlaySound2D("beep");
    EXPECT_EQ(Null().played.size(), 1u);

    ASSERT_TRUE(desk.CallMethod("ToggleMusic"));
    EXPECT_FALSE(desk.MusicActive);
    EXPECT_TRUE(desk.MusicSource(0)->mute && desk.MusicSource(1)->mute);
    EXPECT_EQ(world.prefs.GetInt("MusicOn"), 0);
}

TEST_F(AudioManagerTest, ANewMasterVolumeWaitsForTheNextFadeOrSound) {
    Audio::AudioManager& desk = BuildDesk(0.2f);
    Frames(1);
    desk.PlayMusic(Clip("minute_song"), 0);
    // Source 1 has finished its fade at 0.2 and nothing updates it afterwards, so ten frames later
    // it still has the old volume. The flat sound reads the master volume when it starts and gets
    // 0.8.
    desk.ChangeVolumePercent(0.8f);
    Frames(10);
    EXPECT_FLOAT_EQ(desk.MusicSource(1)->volume, 0.2f);
    desk.PlaySound2D("beep");
    EXPECT_FLOAT_EQ(Null().played.back().volume, 0.8f);
    // The sources alternate, so this song goes to source 0 and its fade ends at the new volume.
    desk.PlayMusic(Clip("minute_song"), 0);
    EXPECT_FLOAT_EQ(desk.MusicSource(0)->volume, 0.8f);
}

}  // namespace
