// The audio module: clip synthesis and its file errors, sources, one-shots, the null
// backend's records and the listener.
#include "engine/audio/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/synth.hpp"
#include "engine/data/builder.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/render.hpp"
#include "engine/resources/content.hpp"
#include "tests/engine/synth_test_util.hpp"

namespace {

using eng::test::Peak;
using eng::test::Synth;
using eng::test::SynthOk;

// The only content root is the fixtures' own folder, so a clip name such as "broken_wave" is
// looked up among the test files and not among the game's sounds.
eng::WorldConfig FixtureWorld() {
    eng::WorldConfig c;
    c.contentRoots = {std::string(ERADASH_FIXTURES) + "/audio"};
    return c;
}

}  // namespace

// Each case gives the rate and exact sample count its document must produce, so a change in
// rounding, in default envelopes or in how rows become seconds shows up as a count that is off.
TEST(AudioSynth, ClipLengthsFollowNotesEnvelopesAndPattern) {
    struct Case {
        const char* what;
        const char* doc;
        int rate;
        size_t samples;
    };
    // Expected counts are seconds times rate, rounded: 0.1 s plus 0.05 s of release is 3307.5
    // samples at 22050 Hz, hence 3308. In the second case the tone that starts at 0.4 s ends at
    // 0.5 s, or 11025 samples, although it is listed first. The looping pattern stays at 22050
    // despite its 0.5 s release, while the jingle has only 0.5 s of rows and gets its other 0.5 s
    // from the release.
    const Case cases[] = {
        {"a tone lasts its duration plus its release",
         R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 440, "envelope": {"release": 0.05}}]})",
         22050, 3308},
        {"the latest tone ends the clip",
         R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 440, "envelope": {"release": 0},
                       "start": 0.4}, {"wave": "saw", "duration": 0.2, "frequency": 220}]})",
         22050, 11025},
        {"44.1 kHz doubles the samples",
         R"({"sampleRate": 44100, "tones": [{"wave": "square", "duration": 0.5, "frequency": 440,
            "envelope": {"release": 0}}]})",
         44100, 22050},
        {"an explicit length wins",
         R"({"length": 2, "tones": [{"wave": "sine", "duration": 0.1, "frequency": 440}]})", 22050,
         44100},
        {"a looping pattern is exactly its rows (8 rows at 120 bpm, 4 a beat: 1 s)",
         R"({"tracker": {"tempo": 120, "rowsPerBeat": 4, "loop": true, "voices": [
            {"wave": "triangle", "notes": "C4 - - E4 . . G4 -", "envelope": {"release": 0.5}}]}})",
         22050, 22050},
        {"a jingle lets its last note fade (4 rows of 0.125 s, then 0.5 s of release)",
         R"({"tracker": {"tempo": 120, "rowsPerBeat": 4, "voices": [
            {"wave": "triangle", "notes": ["C4 E4", "G4 -"], "envelope": {"release": 0.5}}]}})",
         22050, 22050},
    };
    for (const auto& c : cases) {
        auto clip = SynthOk(c.doc);
        ASSERT_TRUE(clip) << c.what;
        EXPECT_EQ(clip->sampleRate, c.rate) << c.what;
        EXPECT_EQ(clip->SampleCount(), c.samples) << c.what;
        // The right length alone would also pass for a buffer of zeros, so each clip must reach
        // some level too.
        EXPECT_GT(Peak(*clip), 0.05f) << c.what << ": the clip is silent";
    }
}

// Noise comes from a seed in the document, so two runs over the same text must agree in every
// sample, compared exactly and without a tolerance.
TEST(AudioSynth, SameParametersGiveTheSameSamples) {
    const char* doc = R"({"sampleFormat": "float", "tones": [
        {"wave": "noise", "duration": 0.2, "seed": 5},
        {"wave": "square", "duration": 0.2, "frequency": 440, "sweep": 12, "duty": 0.3}]})";
    auto a = SynthOk(doc);
    auto b = SynthOk(doc);
    ASSERT_TRUE(a && b);
    // The comparisons below read pcmFloat, so the format is checked first: a clip stored as 16-bit
    // would leave nothing there to compare.
    EXPECT_EQ(a->format, eng::SampleFormat::Float);
    EXPECT_EQ(a->pcmFloat, b->pcmFloat);
    // Only the noise seed differs from the first document, 6 in place of 5; the square tone is the
    // same, so a difference in the samples can come from the noise alone.
    auto other = SynthOk(R"({"sampleFormat": "float", "tones": [
        {"wave": "noise", "duration": 0.2, "seed": 6},
        {"wave": "square", "duration": 0.2, "frequency": 440, "sweep": 12, "duty": 0.3}]})");
    EXPECT_NE(a->pcmFloat, other->pcmFloat) << "the noise seed changes nothing";
}

TEST(AudioSynth, LoopingPatternWrapsItsTailsToTheStart) {
    // The last note's release must sound at the start of the next pass, not be cut.
    auto clip = SynthOk(R"({"tracker": {"tempo": 120, "rowsPerBeat": 4, "loop": true, "voices": [
        {"wave": "sine", "notes": ". . . C5", "envelope": {"attack": 0, "decay": 0, "sustain": 1,
         "release": 0.1}}]}})");
    ASSERT_TRUE(clip);
    // Four rows of 0.125 s make 0.5 s, or 11025 samples: the release adds nothing to a looping
    // clip's length.
    ASSERT_EQ(clip->SampleCount(), 11025u);
    // C5 sits in the fourth row, from 0.375 s (about sample 8269) to the end. Its 0.1 s release is
    // 2205 samples, which wrap round to samples 0 to 2205. So the first thousand must sound, while
    // 2300 to 8000 lies after the tail and before the note and must be exactly zero.
    EXPECT_GT(Peak(*clip, 0, 1000), 0.2f);
    EXPECT_EQ(Peak(*clip, 2300, 8000), 0.0f) << "the rests are not silent";
}

// A problem is named by the path of the value inside the document. List indices in the path count
// from 0, as in /tones/0, but the rows of a note string count from 1, so the bad "H4" in "C4 H4"
// is row 2.
TEST(AudioSynth, BrokenParametersAreReportedWithTheirPath) {
    struct Case {
        const char* doc;
        const char* problem;
    };
    // The wanted texts are parts of the report, so only some spell out the file name. Two of them
    // rest on defaults: 11025 Hz is half the default rate of 22050, and 340.05 s is a start at 170
    // s, 170 s of tone and a release of 0.05 s that the document does not give.
    const Case cases[] = {
        {R"({"sampleRate": 48000, "tones": []})",
         "audio/test.json: /sampleRate: must be 22050 or 44100"},
        {R"({"sampleFormat": "pcm8", "tones": []})",
         "/sampleFormat: must be \"pcm16\" or \"float\""},
        {R"({})", "audio/test.json: /: a clip needs \"tones\" or a \"tracker\""},
        {R"({"tones": [{"wave": "sinus", "duration": 0.1, "frequency": 440}]})",
         "/tones/0/wave: unknown wave \"sinus\" (one of: sine, square, triangle, saw, noise)"},
        {R"({"tones": [{"wave": "sine", "duration": 0, "frequency": 440}]})",
         "/tones/0/duration: must be greater than 0, got 0"},
        {R"({"tones": [{"wave": "sine", "duration": 0.1}]})", "/tones/0/frequency: missing"},
        {R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 20000}]})",
         "/tones/0/frequency: must be between 0 and 11025 Hz, got 20000"},
        {R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 440, "envelope": {"sustain": 2}}]})",
         "/tones/0/envelope/sustain: must be between 0 and 1, got 2"},
        {R"({"tones": [{"wave": "sine", "duration": 0.1, "frequency": 440, "colour": 1}]})",
         "/tones/0/colour: unknown key \"colour\""},
        {R"({"tones": [{"wave": "sine", "duration": "long", "frequency": 440}]})",
         "/tones/0/duration: expected a number, got a string"},
        {R"({"tracker": {"tempo": 0, "voices": [{"wave": "sine", "notes": "C4"}]}})",
         "/tracker/tempo: must be between 20 and 400 beats per minute, got 0"},
        {R"({"tracker": {"voices": []}})",
         "/tracker/voices: expected a list of at least one voice"},
        {R"({"tracker": {"voices": [{"wave": "sine", "notes": "C4 H4"}]}})",
         "/tracker/voices/0/notes: row 2 \"H4\" is not a note"},
        {R"({"tracker": {"voices": [{"wave": "sine", "notes": "- C4"}]}})",
         "/tracker/voices/0/notes: row 1 \"-\" holds no note"},
        {R"({"tracker": {"voices": [{"wave": "sine", "notes": 42}]}})",
         "/tracker/voices/0/notes: expected a string of notes or a list of them, got a number"},
        {R"({"length": 500, "tones": [{"wave": "sine", "duration": 0.1, "frequency": 440}]})",
         "/length: must be between 0 and 180 s, got 500"},
        {R"({"tones": [{"wave": "sine", "duration": 170, "frequency": 440, "start": 170}]})",
         "the clip would last 340.05 s, longer than the 180 s a clip may last"},
    };
    for (const auto& c : cases) {
        // The problems are collected afresh for each case, so a message left from an earlier
        // document cannot satisfy a later one.
        eng::Problems problems;
        auto clip = Synth(c.doc, problems);
        EXPECT_FALSE(clip) << c.doc;
        EXPECT_NE(problems.Report().find(c.problem), std::string::npos)
            << c.doc << "\nwanted: " << c.problem << "\ngot: " << problems.Report();
    }
}

// Two kinds of refusal are kept apart: a name that is a path or empty is not a clip name at all,
// while a well-formed name may still have no file or a file with errors. Each returns null and
// fills in the error text.
TEST(AudioClipFiles, LoadErrorsNameTheFileAndAreKeptOnce) {
    eng::World world(FixtureWorld());
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"../content/audio/coin", "\"../content/audio/coin\" is not a sound clip name"},
        {"/etc/passwd", "is not a sound clip name"},
        {"", "\"\" is not a sound clip name"},
        {"nothing_here", "no sound clip named \"nothing_here\""},
        {"broken_syntax", "audio/broken_syntax.json: /: JSON syntax error"},
        {"broken_wave", "audio/broken_wave.json: /tones/0/wave: unknown wave \"sinus\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(eng::AudioClip::LoadAsset(world, c.name, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    auto beep = eng::AudioClip::LoadAsset(world, "beep", error);
    ASSERT_TRUE(beep) << error;
    EXPECT_EQ(beep->name, "beep");
    // The two pointers are compared, not the samples: the second load must hand back the very same
    // clip.
    EXPECT_EQ(eng::AudioClip::LoadAsset(world, "beep", error), beep)
        << "a clip is made once per world";
}

TEST(AudioClipFiles, ASceneNamingABrokenClipIsNotBuilt) {
    eng::World world(FixtureWorld());
    // The document refers to its component by the text "AudioSource". This test does not use the
    // AudioWorld fixture, whose SetUp registers the audio types, so it does so itself.
    eng::RegisterAudioTypes();
    auto doc = eng::Json::parse(R"({"objects": [{"name": "Speaker", "components": {
        "AudioSource": {"clip": "broken_wave"}}}]})");
    auto built = eng::BuildSceneDocument(world, doc, "scenes/x.json");
    // The message joins two paths: where the scene names the clip, then where the clip's own file
    // is wrong. Whoever reads it can go straight to the bad value from a scene that only refers to
    // it.
    EXPECT_NE(built.problems.Report().find("scenes/x.json: /objects/0/components/AudioSource/clip: "
                                           "audio/broken_wave.json: /tones/0/wave"),
              std::string::npos)
        << built.problems.Report();
}

// The clips are found by walking the content folder, so a new sound file is tested without being
// listed here.
TEST(AudioClipFiles, EveryGameClipLoadsAndSounds) {
    eng::World world;
    world.content.SetRoots({eng::ContentStore::DefaultRoot()});
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(eng::ContentStore::DefaultRoot() + "/audio")) {
        if (entry.path().extension() != ".json") continue;
        std::string name = entry.path().stem().string();
        std::string error;
        auto clip = eng::AudioClip::LoadAsset(world, name, error);
        ASSERT_TRUE(clip) << error;
        EXPECT_GT(Peak(*clip), 0.1f) << name << " is (nearly) silent";
        // Songs loop for up to a minute (and repeat their first 4 s); effects are short.
        EXPECT_LT(clip->Length(), clip->Length() > 4.0f ? 65.0f : 4.0f) << name;
        ++count;
    }
    // With no files found the loop would check nothing and still pass.
    EXPECT_GT(count, 0);
    std::string error;
    auto soundtrack = eng::AudioClip::LoadAsset(world, "soundtrack", error);
    ASSERT_TRUE(soundtrack) << error;
    EXPECT_GE(soundtrack->Length(), 16.0f);
}

// --- sources --------------------------------------------------------------------------

namespace {

// Every test gets a new world and so starts with empty records in the null backend. Two of these
// matter: `played` gains an entry when a sound starts and keeps it, while `voices` holds what
// sounds as of the last frame. The clips are silent because the tests look at records and times,
// never at samples; at 60 frames a second `second` lasts 60 frames and `blip` 12.
class AudioWorld : public ::testing::Test {
protected:
    void SetUp() override { eng::RegisterAudioTypes(); }

    eng::AudioSource* Source(const std::string& name = "Speaker") {
        return world.CreateObject(name)->AddComponent<eng::AudioSource>();
    }
    eng::NullAudioBackend& Null() { return *world.Get<eng::Audio>().Null(); }
    // The fixed step lets the tests count time in frames. A sound's first frame leaves it at 0, so
    // after n frames it is (n - 1)/60 s in.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    // Two one-shots started one after the other, the only sounds played: the same play
    // record, then the same voice every frame, and gone in the same frame (a blip's course).
    void ExpectPlayedAlike(const eng::Ref<eng::SceneObject>& a,
                           const eng::Ref<eng::SceneObject>& b) {
        // The caller must have cleared `played` of earlier sounds, since the two records are taken
        // by position.
        ASSERT_EQ(Null().played.size(), 2u);
        const auto &r0 = Null().played[0], &r1 = Null().played[1];
        EXPECT_EQ(
            std::tie(r0.clip, r0.volume, r0.positional, r0.position, r0.muted, r0.source, r0.label),
            std::tie(r1.clip, r1.volume, r1.positional, r1.position, r1.muted, r1.source,
                     r1.label));
        // Fourteen frames outlast the blip's twelve, so the loop sees the start, the middle and
        // the removal. The handles turn false when their objects go, and both must do so in the
        // same frame; after that there are no voices left to compare.
        for (int f = 0; f < 14; ++f) {
            Frames(1);
            EXPECT_EQ(static_cast<bool>(a), static_cast<bool>(b)) << "frame " << f;
            if (!b) continue;
            ASSERT_EQ(Null().voices.size(), 2u) << "frame " << f;
            EXPECT_EQ(Null().voices[0].time, Null().voices[1].time);
            EXPECT_EQ(Null().voices[0].gain, Null().voices[1].gain);
            EXPECT_EQ(Null().voices[0].position, Null().voices[1].position);
        }
    }

    eng::World world;
    std::shared_ptr<eng::AudioClip> second = eng::AudioClip::Silence("second", 1.0f);
    std::shared_ptr<eng::AudioClip> blip = eng::AudioClip::Silence("blip", 0.2f);  // 12 frames
};

}  // namespace

TEST_F(AudioWorld, PlayRunsInRealTimeToTheClipsEnd) {
    auto* s = Source();
    s->SetClip(second);
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    Frames(1);
    EXPECT_FLOAT_EQ(s->Time(), 0.0f) << "the frame it starts in counts from 0";
    world.time.timeScale = 0;  // a paused game does not hold a playing clip
    Frames(30);
    EXPECT_NEAR(s->Time(), 0.5f, 1e-4);
    world.time.timeScale = 1;
    // The starting frame, the 30 frames at time scale 0 and these 29 put the clip at 59/60 s,
    // still playing. The next frame reaches its full 1 s, which stops it, sets its time back to 0
    // and takes its voice away.
    Frames(29);
    EXPECT_TRUE(s->IsPlaying());
    Frames(1);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Time(), 0.0f);
    EXPECT_TRUE(Null().voices.empty());
}

TEST_F(AudioWorld, LoopingWrapsAndPlayRestartsFromTheStart) {
    auto* s = Source();
    s->SetClip(blip);
    s->loop = true;
    s->Play();
    Frames(1);
    // The id tells one playback from another: it must stay the same when the loop wraps and change
    // when Play is called again, even though the source never stopped in between.
    uint64_t firstId = Null().voices.at(0).id;
    Frames(15);  // 15/60 s into a 0.2 s clip
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.25f - 0.2f, 1e-4);
    EXPECT_EQ(Null().voices.at(0).id, firstId) << "a loop is one playback";
    s->Play();
    Frames(1);
    EXPECT_EQ(s->Time(), 0.0f);
    EXPECT_NE(Null().voices.at(0).id, firstId) << "playing again is a new start for the device";
    s->Stop();
    Frames(1);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(Null().voices.empty());
}

TEST_F(AudioWorld, MuteSilencesWithoutStoppingAndVolumeActsAtOnce) {
    auto* s = Source();
    s->SetClip(second);
    s->volume = 0.4f;
    s->Play();
    s->PlayOneShot(blip, 0.5f);
    Frames(1);
    ASSERT_EQ(Null().voices.size(), 2u);
    // The source's clip was started first and is voice 0, at the source's volume. The one-shot is
    // voice 1, at that volume times its own: 0.4 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(Null().voices[0].gain, 0.4f);
    EXPECT_FLOAT_EQ(Null().voices[1].gain, 0.2f);
    s->mute = true;
    Frames(1);
    // A muted voice stays in the list at gain 0 and is not dropped, so it can come back where it
    // would have been.
    ASSERT_EQ(Null().voices.size(), 2u);
    EXPECT_EQ(Null().voices[0].gain, 0.0f);
    EXPECT_EQ(Null().voices[1].gain, 0.0f);
    EXPECT_TRUE(s->IsPlaying());
    s->mute = false;
    s->volume = 1;
    Frames(1);
    // The one-shot began at volume 0.4 but now has 1 * 0.5: the source's volume is applied in
    // every frame and not fixed when the sound starts.
    EXPECT_FLOAT_EQ(Null().voices[1].gain, 0.5f);
}

TEST_F(AudioWorld, OneShotsOverlapAndEndOnTheirOwn) {
    auto* s = Source();
    s->PlayOneShot(blip);
    Frames(6);
    s->PlayOneShot(blip);
    s->PlayOneShot(second);
    Frames(1);
    EXPECT_EQ(s->OneShotCount(), 3);
    EXPECT_FALSE(s->IsPlaying()) << "one-shots are not the source's clip";
    Frames(5);  // the first blip is 11/60 s in
    EXPECT_EQ(s->OneShotCount(), 3);
    Frames(3);  // 14/60 s: over
    EXPECT_EQ(s->OneShotCount(), 2);
    // The second blip began six frames after the first and is now 14/60 s in, so it has ended too;
    // only the one-second clip is left.
    Frames(6);
    EXPECT_EQ(s->OneShotCount(), 1);
    // All three starts are still on record although two of the sounds are over.
    ASSERT_EQ(Null().played.size(), 3u);
    EXPECT_TRUE(Null().played[0].oneShot);
    EXPECT_FALSE(Null().played[0].positional);
}

TEST_F(AudioWorld, PointOneShotRemovesItsObjectWhenTheClipEnds) {
    // The capture has to exist before the sound starts, because the trace event is written during
    // the call that plays it.
    eng::TraceCapture trace;
    // The object is removed when its clip ends, so the test holds a handle that then reads as
    // false; a plain pointer would dangle.
    eng::Ref<eng::SceneObject> o =
        eng::AudioSource::PlayClipAtPoint(world, blip, {1, 2, 3}, 0.7f, "coin");
    ASSERT_TRUE(o);
    ASSERT_EQ(Null().played.size(), 1u);
    const auto& r = Null().played[0];
    EXPECT_EQ(r.clip, "blip");
    EXPECT_TRUE(r.positional);
    EXPECT_FLOAT_EQ(r.volume, 0.7f);
    EXPECT_EQ(r.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(r.label, "coin");
    auto sounds = trace.Of("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["clip"], "blip");
    EXPECT_EQ(sounds[0]["group"], "coin");
    EXPECT_EQ(sounds[0]["positional"], true);
    Frames(1);
    ASSERT_EQ(Null().voices.size(), 1u);
    EXPECT_TRUE(Null().voices[0].positional);
    EXPECT_EQ(Null().voices[0].position, glm::vec3(1, 2, 3));
    Frames(10);  // 11/60 s into 0.2 s
    EXPECT_TRUE(o) << "gone before its clip ended";
    Frames(3);
    EXPECT_FALSE(o) << "the temporary source outlived its clip";
    // Without a clip there is nothing to play: the call returns null and leaves no object behind.
    EXPECT_EQ(eng::AudioSource::PlayClipAtPoint(world, nullptr, {}, 1), nullptr);
}

// A finished one-shot object is kept and made again for the next one: it must sound and
// end exactly as a new one does, and handles to its former self must read as gone.
TEST_F(AudioWorld, AReusedPointOneShotIsANewOne) {
    eng::Ref<eng::SceneObject> first =
        eng::AudioSource::PlayClipAtPoint(world, second, {1, 2, 3}, 0.7f, "coin");
    ASSERT_TRUE(first);
    eng::Ref<eng::AudioSource> firstSource(first->GetComponent<eng::AudioSource>());
    // The bare address is kept only to be compared later; it is not followed once the one-shot has
    // ended.
    eng::SceneObject* const firstAddress = first.Get();
    // What a game may do to it while it plays.
    first->SetName("Renamed");
    // The name, tag, scale, mute and playOnAwake set here all appear in the description below, so
    // any of them carried over into the next sound would make it differ from a new one.
    first->SetTag("Loud");
    first->GetTransform().SetLocalScale(glm::vec3(4));
    firstSource->mute = true;
    firstSource->playOnAwake = true;
    Frames(62);
    ASSERT_FALSE(first) << "the one-shot outlived its clip";

    auto describe = [](eng::SceneObject* o) {
        auto* s = o->GetComponent<eng::AudioSource>();
        const glm::vec3 p = o->GetTransform().Position(), sc = o->GetTransform().LocalScale();
        return o->Name() + " " + o->Tag() + " " + std::to_string(o->Components().size()) + " " +
               std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) +
               " scale " + std::to_string(sc.x) + " clip " + s->Clip()->name + " volume " +
               std::to_string(s->volume) + " mute " + std::to_string(s->mute) + " loop " +
               std::to_string(s->loop) + " spatial " + std::to_string(s->spatial) + " awake " +
               std::to_string(s->playOnAwake) + " playing " + std::to_string(s->IsPlaying()) +
               " finished " + std::to_string(s->Finished());
    };
    // The long clip above left a record, and ExpectPlayedAlike wants exactly the two sounds that
    // follow.
    Null().played.clear();
    // Both calls have the same arguments, so any difference comes from the reuse. The order
    // matters: the first call takes the one finished object, which leaves the second to build its
    // own.
    eng::Ref<eng::SceneObject> again =
        eng::AudioSource::PlayClipAtPoint(world, blip, {4, 5, 6}, 0.5f, "gate");
    eng::Ref<eng::SceneObject> fresh =
        eng::AudioSource::PlayClipAtPoint(world, blip, {4, 5, 6}, 0.5f, "gate");
    ASSERT_TRUE(again && fresh);
    EXPECT_EQ(again.Get(), firstAddress) << "the finished one-shot was not made again";
    EXPECT_NE(fresh.Get(), again.Get());
    // The object is at the same address as before, so a handle must tell more than the address to
    // know that its one-shot is gone.
    EXPECT_FALSE(first) << "a handle to the former one-shot sees the new one";
    EXPECT_FALSE(firstSource);
    // The descriptions are compared before any frame runs, since both objects are gone by the end
    // of ExpectPlayedAlike.
    EXPECT_EQ(describe(again.Get()), describe(fresh.Get()));
    ExpectPlayedAlike(again, fresh);
    EXPECT_FALSE(again) << "the made-again one-shot outlived its clip";
}

// A one-shot built ahead is what the first sound takes, and it plays as one built then.
TEST_F(AudioWorld, AOneShotMadeAheadIsTakenFirstAndIsANewOne) {
    const size_t objects = world.Objects().size();
    // The argument is how many to have in store, not how many to add, and the result is how many
    // were built: 1 at first, then 0 because the store is already full.
    EXPECT_EQ(eng::AudioSource::MakeOneShotsAhead(world, 1), 1u);
    EXPECT_EQ(eng::AudioSource::MakeOneShotsAhead(world, 1), 0u) << "one was kept already";
    EXPECT_EQ(world.Objects().size(), objects) << "the one made ahead is in the world";

    eng::Ref<eng::SceneObject> ahead =
        eng::AudioSource::PlayClipAtPoint(world, blip, {4, 5, 6}, 0.5f, "gate");
    eng::Ref<eng::SceneObject> fresh =
        eng::AudioSource::PlayClipAtPoint(world, blip, {4, 5, 6}, 0.5f, "gate");
    ASSERT_TRUE(ahead && fresh);
    EXPECT_NE(ahead.Get(), fresh.Get());
    // Another one has to be built only because the first sound took the stored one; had it been
    // left unused, this would return 0.
    EXPECT_EQ(eng::AudioSource::MakeOneShotsAhead(world, 1), 1u) << "the first sound built one";
    auto describe = [](eng::SceneObject* o) {
        auto* s = o->GetComponent<eng::AudioSource>();
        const glm::vec3 p = o->GetTransform().Position(), sc = o->GetTransform().LocalScale();
        std::ostringstream out;
        out << o->Name() << " " << o->Tag() << " " << o->Components().size() << " " << p.x << ","
            << p.y << "," << p.z << " scale " << sc.x << " clip " << s->Clip()->name << " volume "
            << s->volume << " mute " << s->mute << " loop " << s->loop << " spatial " << s->spatial
            << " awake " << s->playOnAwake << " playing " << s->IsPlaying() << " active "
            << o->ActiveInHierarchy() << " enabled " << s->Enabled();
        return out.str();
    };
    EXPECT_EQ(describe(ahead.Get()), describe(fresh.Get()));
    ExpectPlayedAlike(ahead, fresh);
    EXPECT_FALSE(ahead) << "the one-shot made ahead outlived its clip";
}

// Disabling acts at once, with no frame in between. While disabled, Play and PlayOneShot are
// ignored and not put off, so the only record is the one from before.
TEST_F(AudioWorld, DisabledSourcesStopAndDoNotStart) {
    auto* s = Source();
    s->SetClip(second);
    s->Play();
    s->SetEnabled(false);
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    s->PlayOneShot(blip);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->OneShotCount(), 0);
    EXPECT_EQ(Null().played.size(), 1u);
}

TEST_F(AudioWorld, SeekingIsANewStartAndClampsToTheClip) {
    auto* s = Source();
    s->SetClip(second);
    s->Play();
    Frames(1);
    uint64_t id = Null().voices.at(0).id;
    s->SetTime(0.75f);
    Frames(1);
    // The frame after a seek counts from the new time, as a start does, so the source reads 0.75 s
    // and not 0.75 s plus 1/60.
    EXPECT_FLOAT_EQ(s->Time(), 0.75f);
    EXPECT_NE(Null().voices.at(0).id, id);
    s->SetTime(5.0f);  // past the end of a clip that does not loop
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioWorld, ListenerFollowsTheMainCameraAndBackgroundPausesTheBackend) {
    auto* cam = world.CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<eng::Camera>();
    cam->GetTransform().SetPosition({0, 5, -10});
    cam->GetTransform().SetEulerAngles({0, 90, 0});
    Source();
    // The listener is placed from the camera during a frame. A turn of 90 degrees about the y axis
    // swings forward from +z to +x and leaves up alone.
    Frames(1);
    EXPECT_EQ(Null().listener.position, glm::vec3(0, 5, -10));
    EXPECT_NEAR(Null().listener.forward.x, 1.0f, 1e-5);
    EXPECT_NEAR(Null().listener.up.y, 1.0f, 1e-5);
    // Going to the background and coming back reach the backend at once, without a frame.
    world.RaiseBackground(true);
    EXPECT_TRUE(Null().paused);
    world.RaiseBackground(false);
    EXPECT_FALSE(Null().paused);
}

TEST_F(AudioWorld, PlayOnAwakeStartsWithTheScene) {
    // The scene needs the fixture clip "boop", so it is built in a world of its own; the records
    // are read from that world's backend, not through Null().
    eng::World files(FixtureWorld());
    auto doc = eng::Json::parse(R"({"objects": [{"name": "Jukebox", "components": {
        "AudioSource": {"clip": "boop", "playOnAwake": true, "loop": true, "volume": 0.5}}}]})");
    auto built = eng::BuildSceneDocument(files, doc, "scenes/x.json");
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    // Commit takes over what was built, so its problems must be read before this. The source
    // starts during the commit: no frame runs before the checks.
    files.Commit(std::move(built), nullptr, nullptr);
    auto* s = files.FindObjectOfType<eng::AudioSource>();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsPlaying());
    auto& played = files.Get<eng::Audio>().Null()->played;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, "boop");
    EXPECT_TRUE(played[0].loop);
    EXPECT_FLOAT_EQ(played[0].volume, 0.5f);
}
