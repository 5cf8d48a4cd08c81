// The sound library: registration of the groups and the random draw.
#include <map>

#include "engine/log/log.hpp"
#include "engine/object/scene_object.hpp"
#include "tests/game/audio_fixture.hpp"

using audiotest::AudioTest;

namespace {

using SoundLibraryTest = AudioTest;

TEST_F(SoundLibraryTest, ADuplicateIdStopsRegistrationThere) {
    eng::LogCapture log;
    // The third entry repeats "a" and the fourth is valid by itself. "b" is kept because it comes
    // before the repeat, and "c" is lost because it comes after, so the order of groups in the
    // data matters.
    Build(eng::Json::array({DeskObject(0.5f, eng::Json::parse(R"([
        {"groupID": "a", "group": ["beep"]}, {"groupID": "b", "group": ["boop"]},
        {"groupID": "a", "group": ["boop"]}, {"groupID": "c", "group": ["beep"]}])"))}));
    auto* library = world.FindObjectOfType<Audio::SoundLibrary>();
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->HasGroup("a"));
    EXPECT_TRUE(library->HasGroup("b"));
    EXPECT_FALSE(library->HasGroup("c"));
    EXPECT_EQ(library->GetClipFromName("a")->name, "beep") << "the first group of the id stays";
    EXPECT_TRUE(
        log.Contains(eng::LogLevel::Error, "Audio: the sound group id \"a\" is used twice"));
}

TEST_F(SoundLibraryTest, DrawsEveryClipOfAGroupAndNothingElse) {
    BuildDesk();
    auto* library = world.FindObjectOfType<Audio::SoundLibrary>();
    std::map<std::string, int> drawn;
    // With two equally likely clips, 400 draws give about 200 of each with a standard deviation of
    // 10. The limit of 150 lies five deviations below, so chance hardly ever fails it.
    for (int i = 0; i < 400; ++i) ++drawn[library->GetClipFromName("pair")->name];
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_GT(drawn["beep"], 150);
    EXPECT_GT(drawn["boop"], 150);
    EXPECT_EQ(library->GetClipFromName("beep")->name, "beep");
    // A group without clips and an unknown id both give null, so callers must check the result
    // before using the clip.
    EXPECT_EQ(library->GetClipFromName("none"), nullptr) << "an empty group has nothing to draw";
    EXPECT_EQ(library->GetClipFromName("missing"), nullptr);
    EXPECT_EQ(library->GetClipFromName(""), nullptr);
}

TEST_F(SoundLibraryTest, TheLibraryIsFoundRatherThanRegisteredOnCreation) {
    Build(eng::Json::parse(R"([{"name": "Services", "children": [{"name": "Sounds", "components": {
        "SoundLibrary": {"dontDestroy": true, "soundGroups": [{"groupID": "beep", "group": ["beep"]}]}}}]}])"));
    // Creating the component leaves Registered null, yet Instance returns it, so code that needs
    // the library has to ask through Instance.
    EXPECT_EQ(Audio::SoundLibrary::Registered(), nullptr);
    Audio::SoundLibrary* found = Audio::SoundLibrary::Instance();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), "Sounds");
    EXPECT_NE(found->GetTransform().Parent(), nullptr) << "its dontDestroy must have no effect";
    EXPECT_FALSE(found->Owner().Persistent());
}

}  // namespace
