// The game's effects: what GameSounds plays on the game's own events, and the sound
// cues that prefab data attaches to pickups, buttons and popups.
#include <gtest/gtest.h>

#include "engine/audio/audio.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/audio/sound_cue.hpp"
#include "game/boot.hpp"
#include "game/core/money_system.hpp"
#include "tests/game/run_fixture.hpp"

namespace {

// The run fixture's level with the game's own audio prefab.
class GameSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Json doc = run_test::ReadFixture("level.json");
        doc["objects"].push_back({{"prefab", "audio"}});
        for (auto& extra : extraObjects) doc["objects"].push_back(extra);
        run.Build(doc);
        run.Settle();
        // Sounds made while the level settles are moved aside, so a test counts just what its own
        // actions cause. They are kept because the first appearance of a popup is among them.
        settled = Null().played;
        Null().played.clear();
    }
    eng::NullAudioBackend& Null() { return *run.world.Get<eng::Audio>().Null(); }
    // The groups played since the last call, in order.
    std::string Groups() {
        // Joins the group labels with single spaces and skips records without a label. The list is
        // cleared at the end, so a test that wants a record's position or volume must read it
        // before calling this.
        std::string out;
        for (const auto& r : Null().played)
            if (!r.label.empty()) out += (out.empty() ? "" : " ") + r.label;
        Null().played.clear();
        return out;
    }

    // Read once, in SetUp. A derived fixture has to fill it before it calls the base SetUp, or its
    // objects never reach the level.
    std::vector<eng::Json> extraObjects;
    run_test::RunWorld run;
    std::vector<eng::PlayRecord> settled;  // what played while the level settled
};

TEST_F(GameSoundsTest, TheRunIsHeard) {
    Core::Player& player = run.Player();
    run.SetState(Core::GameState::Playing);
    EXPECT_EQ(Groups(), "start");

    player.SetEvolutionRate(player.EvolutionRate() + 0.07f);
    ASSERT_EQ(Null().played.size(), 1u);
    EXPECT_TRUE(Null().played[0].positional) << "a gate sounds where the character is";
    EXPECT_EQ(Null().played[0].position, player.GetTransform().Position());
    EXPECT_EQ(Groups(), "gate_up");
    player.SetEvolutionRate(player.EvolutionRate() - 0.07f);
    EXPECT_EQ(Groups(), "gate_down");
    // Ten steps of 0.004 add up to a loss of 0.04, yet none may be heard, while the single step of
    // 0.07 above is. The loss is made in small steps because one large change would sound like a
    // gate.
    for (int i = 0; i < 10; ++i)
        player.SetEvolutionRate(player.EvolutionRate() - 0.004f);  // a time zone
    EXPECT_EQ(Groups(), "");

    auto* wallet = Core::MoneySystem::Instance();
    // A gain, an unchanged amount and a loss, in that order. One "coin" in the result means that
    // the gain alone was heard.
    wallet->SetMoney(wallet->Money() + 1);
    wallet->SetMoney(wallet->Money());
    wallet->SetMoney(wallet->Money() - 5);
    EXPECT_EQ(Groups(), "coin");

    player.OnStartKissing.Raise();
    EXPECT_EQ(Groups(), "kiss");
}

// One world at a time: the services are singletons.
TEST(GameSoundsEndings, EndingsHaveTheirOwnSounds) {
    struct Case {
        std::vector<Core::GameState> states;
        const char* heard;
    };
    using S = Core::GameState;
    // The last state does not settle the sound by itself: Lose straight from Playing gives
    // "death", but Lose after Finish gives "lose". The whole path is therefore part of a case.
    const Case cases[] = {
        {{S::Playing, S::Lose}, "start death"},
        {{S::Playing, S::Finish, S::Lose}, "start lose"},
        {{S::Playing, S::Finish, S::Win}, "start win"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that this world and its services are destroyed before the
        // next case builds its own.
        run_test::RunWorld w;
        eng::Json doc = run_test::ReadFixture("level.json");
        doc["objects"].push_back({{"prefab", "audio"}});
        w.Build(doc);
        w.Settle();
        auto& null = *w.world.Get<eng::Audio>().Null();
        null.played.clear();
        for (S s : c.states) w.SetState(s);
        std::string heard;
        for (const auto& r : null.played)
            if (!r.label.empty()) heard += (heard.empty() ? "" : " ") + r.label;
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(GameSoundsTest, TheSoundSwitchSilencesEverything) {
    // The events below are ones that sound in TheRunIsHeard, so an empty result comes from the
    // switch and not from events that have no sound.
    Audio::AudioManager::Instance()->TurnSfxActive(false);
    Core::Player& player = run.Player();
    run.SetState(Core::GameState::Playing);
    player.SetEvolutionRate(player.EvolutionRate() + 0.1f);
    Core::MoneySystem::Instance()->SetMoney(Core::MoneySystem::Instance()->Money() + 10);
    player.OnStartKissing.Raise();
    EXPECT_EQ(Groups(), "");
}

// Adds three objects to the level, each with a cue set off in a different way: by the player
// entering, by a click, and by the object being enabled.
class SoundCueTest : public GameSoundsTest {
protected:
    void SetUp() override {
        extraObjects = {
            eng::Json::parse(
                R"({"name": "Clock", "transform": {"position": [1, 0, 30]}, "components": {
                "SoundCue": {"group": "clock", "playOn": "PlayerEnter", "positional": true, "volume": 0.5}}})"),
            eng::Json::parse(R"({"name": "Button", "components": {"Button": {},
                "SoundCue": {"group": "click", "playOn": "Click"}}})"),
            eng::Json::parse(R"({"name": "Popup", "components": {
                "SoundCue": {"group": "win", "playOn": "Enable"}}})"),
        };
        GameSoundsTest::SetUp();
    }
    // Returns the first object of that name that has the component, passing over namesakes without
    // it. It throws when there is none, so a test stops with the missing name instead of using a
    // null pointer.
    template <class T>
    T& On(const std::string& name) {
        for (auto& o : run.world.Objects())
            if (o->Name() == name)
                if (T* t = o->GetComponent<T>()) return *t;
        throw std::runtime_error("no " + name);
    }
};

TEST_F(SoundCueTest, CuesPlayTheirGroupAtTheirMoment) {
    auto& clock = On<Audio::SoundCue>("Clock");
    // A collider that does not belong to the player. The trigger handler is called directly, so no
    // overlap or physics step is needed.
    auto* other = run.world.CreateObject("Stone")->AddComponent<eng::BoxCollider>();
    clock.OnTriggerEnter(*other);
    EXPECT_EQ(Groups(), "") << "only the player sets a cue off";
    clock.OnTriggerEnter(*run.Player().Collider());
    ASSERT_EQ(Null().played.size(), 1u);
    EXPECT_TRUE(Null().played[0].positional);
    EXPECT_EQ(Null().played[0].position, glm::vec3(1, 0, 30));
    float desk = Audio::AudioManager::Instance()->VolumePercent();
    // Three factors multiply here: the desk's master volume, the boost for positional sounds and
    // the cue's own 0.5 from its data.
    EXPECT_FLOAT_EQ(Null().played[0].volume, desk * Audio::AudioManager::POSITIONAL_BOOST * 0.5f);
    EXPECT_EQ(Groups(), "clock");

    On<eng::Button>("Button").Press();
    EXPECT_EQ(Groups(), "click");

    eng::SceneObject& popup = On<Audio::SoundCue>("Popup").Owner();
    // The popup was already enabled when the level was built, so it has to go off and on again to
    // appear anew. A frame runs before the result is read.
    popup.SetActive(false);
    popup.SetActive(true);
    run.world.Frame(1 / 60.f);
    EXPECT_EQ(Groups(), "win") << "each appearance plays once";
    ASSERT_TRUE(On<Audio::SoundCue>("Popup").CallMethod("Play"));
    EXPECT_EQ(Groups(), "win");
}

TEST_F(SoundCueTest, TheFirstAppearancePlaysOnce) {
    // The settling sounds are searched because the popup's first appearance happens inside SetUp,
    // before the test body starts. Both a missed cue and a doubled one fail.
    int wins = 0;
    for (const auto& r : settled) wins += r.label == "win";
    EXPECT_EQ(wins, 1);
}

// The sound desk outlives the levels; its GameSounds must hear each new level's player.
TEST(GameSoundsLevels, FollowsThePlayerOfEachLevel) {
    eng::World world;
    Game::RegisterTypes();
    std::string error;
    auto prefab = world.Get<eng::PrefabCache>().Load("audio", error);
    ASSERT_TRUE(prefab) << error;
    // The audio prefab enters the world before the level boots, so the desk exists before there is
    // a player to listen to.
    ASSERT_TRUE(eng::InstantiatePrefab(world, *prefab));
    auto boot = Game::Boot(world, "Level 1");
    ASSERT_TRUE(boot.ok) << boot.error;
    world.Step(0.2f);
    auto& null = *world.Get<eng::Audio>().Null();
    for (int level = 0; level < 2; ++level) {
        if (level > 0) {
            ASSERT_TRUE(world.Scenes().LoadSceneNow("Level 1"));
            world.Step(0.2f);
        }
        // Looked up again on each pass, since loading the level replaces the player and a pointer
        // from the pass before would be stale.
        auto* player = world.FindObjectOfType<Core::Player>();
        ASSERT_TRUE(player);
        Core::GameManager::Instance()->SetState(Core::GameState::Playing);
        // Entering Playing has a sound of its own, so the list is cleared after the state change.
        // Exactly one record must follow: none would mean the new player is not heard, two that it
        // is heard twice.
        null.played.clear();
        player->SetEvolutionRate(player->EvolutionRate() + 0.1f);
        ASSERT_EQ(null.played.size(), 1u) << "level " << level + 1;
        EXPECT_EQ(null.played[0].label, "gate_up");
        EXPECT_EQ(null.played[0].position, player->GetTransform().Position());
    }
}

}  // namespace
