// A small world for the track tests: the real track prefabs, a test character that
// carries every form, and helpers to move it about one physics step at a time.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/haptics/haptics.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/content.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"
#include "game/game_types.hpp"

namespace tracktest {

// One fixed step per frame.
constexpr float STEP = 0.02f;

class TrackWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Game::RegisterTypes();
        Reset(1234);
    }
    void TearDown() override { world.reset(); }

    // A fresh world, seeded, with the services in place.
    void Reset(uint32_t seed) {
        world.reset();
        eng::WorldConfig c;
        c.contentRoots = {std::string(ERADASH_FIXTURES) + "/track",
                          eng::ContentStore::DefaultRoot()};
        c.seed = seed;
        c.seeded = true;
        world = std::make_unique<eng::World>(c);
        world->Scenes().SetBuildList({"scenes/track_test.json"});
        Build(R"([{"prefab": "services"}])");
        // The game manager settles into Start a few frames after it starts.
        world->Step(0.1f, STEP);
    }

    // Builds a list of scene objects (the scene format's "objects") and commits it.
    std::vector<eng::SceneObject*> Build(const std::string& objects) {
        eng::Json doc = eng::Json::object();
        doc["objects"] = eng::Json::parse(objects);
        eng::BuildResult built = eng::BuildSceneDocument(*world, doc, "test");
        EXPECT_TRUE(built.Ok()) << built.problems.Report();
        if (!built.Ok()) return {};
        return world->Commit(std::move(built), nullptr, nullptr);
    }

    // The test character, far from everything, after its first frame.
    Core::Player* SpawnPlayer(float widthScale = 1) {
        auto roots = Build(
            R"([{"prefab": "test/player", "transform": {"position": [0, 0, -50], "scale": [)" +
            std::to_string(widthScale) + ", 1, 1]}}]");
        if (roots.empty()) return nullptr;
        world->Frame(STEP);
        return roots.front()->GetComponent<Core::Player>();
    }

    // Moves the character and runs one physics step.
    void MoveTo(Core::Player* p, glm::vec3 position, int steps = 1) {
        p->GetTransform().SetPosition(position);
        for (int i = 0; i < steps; ++i) world->Frame(STEP);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world->Frame(STEP);
    }
    void Seconds(float s) { world->Step(s, STEP); }

    // Live objects of that name, not counting those already being destroyed.
    std::vector<eng::SceneObject*> Named(const std::string& name) const {
        std::vector<eng::SceneObject*> out;
        for (auto& o : world->Objects())
            if (o->IsAlive() && !o->DestroyRequested() && o->Name() == name) out.push_back(o.get());
        return out;
    }

    std::vector<eng::HapticKind> Haptics() const {
        std::vector<eng::HapticKind> out;
        for (const auto& r : world->haptics.Requests()) out.push_back(r.kind);
        return out;
    }
    int HapticCount(eng::HapticKind kind) const {
        int n = 0;
        for (const auto& r : world->haptics.Requests()) n += r.kind == kind;
        return n;
    }

    Core::GameState State() const { return Core::GameManager::Instance()->State(); }

    std::unique_ptr<eng::World> world;
};

}  // namespace tracktest
