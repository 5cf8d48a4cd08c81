// The soundtrack loop and the scene checks of the audio objects.
#include "engine/log/trace.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/scene/scene_manager.hpp"
#include "tests/game/audio_fixture.hpp"

using audiotest::AudioTest;

namespace {

using MusicManagerTest = AudioTest;

// Drives the soundtrack loop in simulated time and reads the outcome from the null audio backend,
// which exposes the current voices and a log of played clips. The music tests build a scene from
// JSON with a desk and a music object, step the world, then compare start times, source names and
// volumes. Passes alternate between two sources of the desk, so a new one can begin while the last
// still sounds. Counting voices by clip name, skipping those without a clip, tells an overlap from
// a gap. The final test checks scene documents instead of playback.
int MusicVoices(eng::NullAudioBackend& null) {
    int n = 0;
    for (const auto& v : null.voices)
        n += v.clip && (v.clip->name == "minute_song" || v.clip->name == "short_song");
    return n;
}

// Each pass begins 4 s before the 60 s clip ends, so 150 s holds the starts at 0, 56 and 112 s; a
// fourth would fall at 168 s.
TEST_F(MusicManagerTest, ASixtySecondSoundtrackRestartsEvery56Seconds) {
    Build(eng::Json::array({DeskObject(0.5f), MusicObject(true, "minute_song")}));
    Frames(1);
    auto* desk = Audio::AudioManager::Registered();
    EXPECT_TRUE(desk->MusicSource(1)->IsPlaying());
    world.Step(150);
    auto starts = PlayedClip("minute_song");
    ASSERT_EQ(starts.size(), 3u);
    for (size_t i = 0; i < starts.size(); ++i) {
        // Measured from the first start rather than the previous one, so small errors in each pass
        // would add up and fail. The slack is one frame, as a restart lands on a frame boundary.
        EXPECT_NEAR(starts[i].time - starts[0].time, 56.0 * static_cast<double>(i),
                    1.0 / 60 + 1e-6);
        // Names count from one and indices from zero: the first pass is on MusicSource(1), named
        // "Music Source 2", and the passes then take turns.
        EXPECT_EQ(starts[i].source, i % 2 ? "Music Source 1" : "Music Source 2");
    }
}

TEST_F(MusicManagerTest, TheRestartOverlapsThePreviousPassByFourSeconds) {
    Build(eng::Json::array({DeskObject(0.5f), MusicObject(true, "minute_song")}));
    Frames(1);
    // The three checks fall at about 55 s, before the restart; 57 s, inside the overlap that runs
    // from 56 to 60 s; and 62 s, after it.
    world.Step(55);
    EXPECT_EQ(MusicVoices(Null()), 1);
    world.Step(2);
    EXPECT_EQ(MusicVoices(Null()), 2);
    world.Step(5);  // past the end of the first pass
    EXPECT_EQ(MusicVoices(Null()), 1);
    auto* desk = Audio::AudioManager::Registered();
    EXPECT_FALSE(desk->MusicSource(1)->IsPlaying());
    EXPECT_FLOAT_EQ(desk->MusicSource(0)->volume, 0.5f);
}

// This clip lasts 3 s, less than the usual 4 s overlap, so restarting 4 s before its end would
// mean a time before its start. It has to restart just as it ends.
TEST_F(MusicManagerTest, AShortSoundtrackLoopsWithoutOverlap) {
    Build(eng::Json::array({DeskObject(0.5f), MusicObject(true, "short_song")}));
    int most = 0;
    for (int i = 0; i < 60 * 10; ++i) {
        // Voices are counted after every single frame, so a gap or an overlap of one frame is
        // enough to fail.
        Frames(1);
        most = std::max(most, MusicVoices(Null()));
        EXPECT_GE(MusicVoices(Null()), 1) << "a gap in the music at frame " << i;
    }
    EXPECT_EQ(most, 1);
    auto starts = PlayedClip("short_song");
    ASSERT_EQ(starts.size(), 4u);  // 0, 3, 6 and 9 s
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i].time - starts[i - 1].time, 3.0, 1.0 / 60 + 1e-6);
    auto* desk = Audio::AudioManager::Registered();
    EXPECT_FLOAT_EQ(desk->MusicSource(desk->ActiveMusicSourceIndex())->volume, 0.5f);
}

TEST_F(MusicManagerTest, NothingPlaysWithoutMusicOnOrASoundtrack) {
    struct Case {
        bool musicOn;
        const char* soundtrack;
    };
    for (const Case& c : {Case{false, "minute_song"}, Case{true, nullptr}}) {
        // A world for each case keeps their logs of played clips apart.
        eng::World w(audiotest::Config());
        eng::Json doc = {{"objects", eng::Json::array({DeskObject(0.5f),
                                                       MusicObject(c.musicOn, c.soundtrack)})}};
        auto built = eng::BuildSceneDocument(w, doc, "scenes/audio_test.json");
        // Stops on a failed build, because the result is moved into the world next.
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        w.Commit(std::move(built), nullptr, nullptr);
        w.Step(2);
        EXPECT_TRUE(w.Get<eng::Audio>().Null()->played.empty()) << c.musicOn;
    }
}

TEST_F(MusicManagerTest, WithoutItsManagerTheLoopStopsAndTheSongPlaysOut) {
    Build(eng::Json::array({DeskObject(0.5f), MusicObject(true, "minute_song")}));
    Frames(1);
    world.Step(10);
    world.Destroy(&Audio::MusicManager::Registered()->Owner());
    // Now at about 59 s: past the 56 s restart that the manager would have made, but before the
    // clip ends at 60 s. The further 5 s take it past that end.
    world.Step(49);
    auto* desk = Audio::AudioManager::Registered();
    EXPECT_TRUE(desk->MusicSource(1)->IsPlaying()) << "the clip already playing runs to its end";
    world.Step(5);
    EXPECT_FALSE(desk->MusicSource(1)->IsPlaying());
    EXPECT_EQ(PlayedClip("minute_song").size(), 1u);
}

TEST_F(MusicManagerTest, ALaterLevelsCopyDoesNotRestartTheMusic) {
    eng::Json desk = DeskObject(0.5f);
    desk["components"]["AudioManager"]["dontDestroy"] = true;
    eng::Json music = MusicObject(true, "minute_song");
    music["components"]["MusicManager"]["dontDestroy"] = true;
    Build(eng::Json::array({desk, music}));
    Frames(1);
    world.Step(20);
    // At 20 s the loop is not due to restart, so a second start here could come only from the
    // copy.
    Build(eng::Json::array({desk, music}));  // what the next level brings along
    Frames(2);
    EXPECT_EQ(PlayedClip("minute_song").size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Audio::MusicManager>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<Audio::AudioManager>().size(), 1u);
}

// The manager names "minute_song" as its own soundtrack while the look names the one passed in, so
// the clip that plays shows which of them won.
class EraMusicTest : public AudioTest {
protected:
    // What each level of an era brings: the persistent desk and music, and its look.
    static eng::Json EraLevel(const char* music) {
        eng::Json desk = DeskObject(0.5f);
        desk["components"]["AudioManager"]["dontDestroy"] = true;
        eng::Json manager = MusicObject(true, "minute_song");
        manager["components"]["MusicManager"]["dontDestroy"] = true;
        eng::Json look = {{"name", "Scenery"},
                          {"components", {{"SceneryLook", {{"music", music}}}}}};
        return eng::Json::array({desk, manager, look});
    }
};

TEST_F(EraMusicTest, ALooksSoundtrackPlaysInsteadOfTheDefault) {
    Build(EraLevel("era_song"));
    Frames(1);
    EXPECT_TRUE(PlayedClip("minute_song").empty());
    ASSERT_EQ(PlayedClip("era_song").size(), 1u) << "the look's song, started once";
    // It loops as any soundtrack does: 20 s restarts every 16 s.
    world.Step(40);
    // Starts at 0, 16 and 32 s fit in the 40 s. The interval is taken between the last two, both
    // of which the loop made itself.
    auto starts = PlayedClip("era_song");
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[2].time - starts[1].time, 16.0, 1.0 / 60 + 1e-6);
}

TEST_F(EraMusicTest, AnotherErasLookCrossfadesAndTheSameEraLeavesTheMusicAlone) {
    Build(EraLevel("era_song"));
    Frames(1);
    world.Step(5);
    Build(EraLevel("minute_song"));  // the next level is of another era
    Frames(1);
    auto* desk = Audio::AudioManager::Registered();
    // Read once after the switch and used for all the volume checks below, which finish before the
    // next restart can swap the sources.
    const int now = desk->ActiveMusicSourceIndex();
    ASSERT_EQ(PlayedClip("minute_song").size(), 1u);
    EXPECT_EQ(desk->MusicSource(now)->Clip()->name, "minute_song");
    world.Step(0.5f);
    EXPECT_TRUE(desk->MusicSource(1 - now)->IsPlaying()) << "the old song fades, not cut";
    // Halfway through a fade of one second, each source is at half of the desk's 0.5. The slack of
    // 0.03 is worth between three and four frames of fading.
    EXPECT_NEAR(desk->MusicSource(now)->volume, 0.25f, 0.03f);
    EXPECT_NEAR(desk->MusicSource(1 - now)->volume, 0.25f, 0.03f);
    world.Step(0.6f);
    EXPECT_FLOAT_EQ(desk->MusicSource(now)->volume, 0.5f);
    EXPECT_FLOAT_EQ(desk->MusicSource(1 - now)->volume, 0.0f);
    // The loop follows the new song: its next pass 56 s after it began, not the old one's.
    Build(EraLevel("minute_song"));  // a level of the same era
    Frames(1);
    // About 51 s into the new song, its own restart is still ahead, while the old 20 s song would
    // have come round 16 s after its start had its loop survived. The 6 s further down lead to
    // about 57 s, just past the restart.
    world.Step(50);
    EXPECT_EQ(PlayedClip("minute_song").size(), 1u) << "restarted by a look of the same era";
    EXPECT_EQ(PlayedClip("era_song").size(), 1u) << "the old era's loop was not stopped";
    world.Step(6);
    EXPECT_EQ(PlayedClip("minute_song").size(), 2u);
}

TEST(AudioSceneChecks, ShortSoundtracksAndBrokenGroupsAreReported) {
    Game::RegisterTypes();
    eng::World world(audiotest::Config());
    Game::AddAudioValidators(world);
    // Validate takes an index into this list: 0 must give an empty report, 1 holds the faults.
    world.Scenes().SetBuildList({"scenes/audio_ok.json", "scenes/audio_bad.json"});
    EXPECT_TRUE(world.Scenes().Validate(0).Empty()) << world.Scenes().Validate(0).Report();
    std::string report = world.Scenes().Validate(1).Report();
    // Each entry gives the scene, the JSON path of the fault and its message. They are looked up
    // as substrings, so their order and any text around them are free.
    const char* expected[] = {
        "scenes/audio_bad.json: /Audio/components/SoundLibrary/soundGroups/1/group: the sound "
        "group \"quiet\" holds "
        "no clip",
        "scenes/audio_bad.json: /Audio/components/SoundLibrary/soundGroups/2/groupID: the sound "
        "group id \"beep\" is "
        "used twice",
        "scenes/audio_bad.json: /Music/components/MusicManager/soundtrack: the soundtrack "
        "\"short_song\" lasts 3.00 s",
    };
    for (const char* e : expected)
        EXPECT_NE(report.find(e), std::string::npos) << e << "\n" << report;
}

}  // namespace
