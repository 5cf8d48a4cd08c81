// A headless world with a small level of the run (tests/fixtures/run/level.json): the
// character with six one-box forms, its partner, the track, the finish and the level
// manager. Tests patch the document before building it and drive time by hand.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/resources/content.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/player.hpp"
#include "game/game_types.hpp"

namespace run_test {

inline eng::Json ReadFixture(const std::string& name) {
    std::ifstream in(std::string(ERADASH_FIXTURES) + "/run/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return eng::Json::parse(text.str());
}

// The object of the level document with that name (top level only).
inline eng::Json& ObjectNamed(eng::Json& doc, const std::string& name) {
    for (auto& o : doc["objects"])
        if (o.value("name", "") == name) return o;
    throw std::runtime_error("fixture has no object " + name);
}

inline eng::Json& PlayerFields(eng::Json& doc) {
    return ObjectNamed(doc, "Player")["components"]["Player"];
}

inline eng::WorldConfig FixtureConfig() {
    eng::WorldConfig c;
    c.contentRoots = {std::string(ERADASH_FIXTURES) + "/run", eng::ContentStore::DefaultRoot()};
    c.seeded = true;
    return c;
}

class RunWorld {
public:
    explicit RunWorld(bool touch = false) : world(FixtureConfig()) {
        Game::RegisterTypes();
        world.Scenes().SetBuildList({"scenes/Level 1.json"});
        world.Get<eng::PlatformInfo>().touchInterface = touch;
    }

    void Build(const eng::Json& doc) {
        eng::BuildResult built = eng::BuildSceneDocument(world, doc, "fixture");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
    }
    void BuildLevel() { Build(ReadFixture("level.json")); }

    // Past the first frames, where the game manager settles on Start.
    void Settle() { world.Step(0.1f); }
    void SetState(Core::GameState s) { Core::GameManager::Instance()->SetState(s); }
    Core::GameState State() { return Core::GameManager::Instance()->State(); }

    template <class T>
    T& Find() {
        T* t = world.FindObjectOfType<T>();
        if (!t) throw std::runtime_error("no such component in the fixture");
        return *t;
    }
    Core::Player& Player() { return Find<Core::Player>(); }
    eng::SceneObject& Object(const std::string& path) {
        auto* root = world.FindWithTag("Player");
        if (path.rfind("Player/", 0) == 0 && root)
            return Need(root->GetTransform().Find(path.substr(7)), path);
        for (auto& o : world.Objects())
            if (o->Name() == path && !o->GetTransform().Parent()) return *o;
        throw std::runtime_error("no object " + path);
    }
    eng::Input& Input() { return world.Get<eng::Input>(); }
    void Frame() { world.Frame(1.0f / 60.0f); }

    eng::World world;

private:
    static eng::SceneObject& Need(eng::Transform* t, const std::string& path) {
        if (!t) throw std::runtime_error("no object " + path);
        return t->Object();
    }
};

}  // namespace run_test
