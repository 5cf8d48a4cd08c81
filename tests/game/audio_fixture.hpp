// A headless world for the audio tests: the short clips of tests/fixtures/audio, and the
// audio objects built from a scene document as a level would hold them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/audio/music_manager.hpp"
#include "game/audio/sound_library.hpp"
#include "game/game_types.hpp"

namespace audiotest {

inline eng::WorldConfig Config() {
    eng::WorldConfig c;
    c.contentRoots = {std::string(ERADASH_FIXTURES) + "/audio"};
    c.seed = 7;
    c.seeded = true;
    return c;
}

// The groups of the default sound desk: "beep", "pair" (two clips) and "none" (empty).
inline eng::Json DefaultGroups() {
    return eng::Json::parse(R"([{"groupID": "beep", "group": ["beep"]},
                                {"groupID": "pair", "group": ["beep", "boop"]},
                                {"groupID": "none", "group": []}])");
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { Game::RegisterTypes(); }

    // Builds and creates the objects of `objects` (a list in the scene format).
    void Build(const eng::Json& objects) {
        eng::Json doc = {{"objects", objects}};
        eng::BuildResult built = eng::BuildSceneDocument(world, doc, "scenes/audio_test.json");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
    }
    static eng::Json DeskObject(float volumePercent, const eng::Json& groups = DefaultGroups()) {
        return {{"name", "Audio"},
                {"components",
                 {{"AudioManager", {{"volumePercent", volumePercent}}},
                  {"SoundLibrary", {{"soundGroups", groups}}}}}};
    }
    static eng::Json MusicObject(bool musicOn, const char* soundtrack) {
        eng::Json fields = {{"musicOn", musicOn}};
        fields["soundtrack"] = soundtrack ? eng::Json(soundtrack) : eng::Json();
        return {{"name", "Music"}, {"components", {{"MusicManager", fields}}}};
    }
    Audio::AudioManager& BuildDesk(float volumePercent = 0.2f) {
        Build(eng::Json::array({DeskObject(volumePercent)}));
        return *Audio::AudioManager::Registered();
    }

    std::shared_ptr<const eng::AudioClip> Clip(const std::string& name) {
        std::string error;
        auto clip = eng::AudioClip::LoadAsset(world, name, error);
        EXPECT_TRUE(clip) << error;
        return clip;
    }
    eng::NullAudioBackend& Null() { return *world.Get<eng::Audio>().Null(); }
    std::vector<eng::PlayRecord> PlayedClip(const std::string& clip) {
        std::vector<eng::PlayRecord> out;
        for (const auto& r : Null().played)
            if (r.clip == clip) out.push_back(r);
        return out;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }

    eng::World world{Config()};
};

}  // namespace audiotest
