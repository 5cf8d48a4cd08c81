// A small game world for the flow tests: the fixture build list of three levels, each
// holding the services and a watcher that reports the state changes it receives.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/game_types.hpp"

namespace spinetest {

inline std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

// Subscribes through SubscribeToStateChange before its first frame, as the player and
// the UI controller do; with `direct` it adds itself to OnStateChanged on creation and
// leaves on the first change it receives, as a state popup does.
class SpineWatcher : public eng::Component {
public:
    std::string label = "watcher";
    bool direct = false;

    void OnCreate() override {
        if (direct) Core::GameManager::Instance()->OnStateChanged.Add(this, &SpineWatcher::OnState);
    }
    void OnStart() override {
        if (!direct)
            Core::GameManager::Instance()->SubscribeToStateChange(this, &SpineWatcher::OnState);
    }
    void OnState(Core::GameState s) {
        auto* gm = Core::GameManager::Instance();
        Heard().push_back(label + ":" + eng::EnumName(s) + "@" + std::to_string(gm->CurrentLevel));
        if (direct) gm->OnStateChanged.Remove(this, &SpineWatcher::OnState);
    }
    static void Reflect(eng::TypeBuilder<SpineWatcher>& t) {
        t.Field("label", &SpineWatcher::label).Field("direct", &SpineWatcher::direct);
    }
};

inline std::string HeardText() {
    std::string out;
    for (const auto& h : Heard()) out += (out.empty() ? "" : " ") + h;
    return out;
}

class SpineWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Game::RegisterTypes();
        auto& r = eng::TypeRegistry::Global();
        if (!r.Find<SpineWatcher>()) r.RegisterComponent<SpineWatcher>("SpineTest.SpineWatcher");
        Heard().clear();
    }

    static eng::WorldConfig Config(const std::string& dataDir = "") {
        eng::WorldConfig c;
        c.contentRoots = {std::string(ERADASH_FIXTURES) + "/core"};
        c.seed = 1234;
        c.seeded = true;
        c.dataDir = dataDir;
        return c;
    }
    // Makes the world; stored settings may be set on it before Start().
    eng::World& Make(const std::string& dataDir = "") {
        world = std::make_unique<eng::World>(Config(dataDir));
        return *world;
    }
    // The first scene of a build list of `levels` fixture levels, then a first frame.
    void Start(int levels = 3) {
        if (!world) Make();
        std::vector<std::string> paths;
        for (int i = 1; i <= levels; ++i)
            paths.push_back("scenes/spine/Level " + std::to_string(i) + ".json");
        world->Scenes().SetBuildList(paths);
        ASSERT_TRUE(world->Scenes().LoadSceneNow("Level 1"));
        world->Scenes().onSceneActivated.Add([this](eng::Scene* s) { loaded.push_back(s->name); });
        world->Frame(1 / 60.f);
        ASSERT_NE(Gm(), nullptr);
    }
    Core::GameManager* Gm() { return Core::GameManager::Registered(); }
    Core::MoneySystem* Wallet() { return Core::MoneySystem::Registered(); }
    std::string Active() { return world->Scenes().ActiveScene()->name; }

    std::unique_ptr<eng::World> world;
    std::vector<std::string> loaded;  // scenes activated after the first
};

}  // namespace spinetest
