// A headless world for the screen tests: the content's UI prefabs and popup list, and a
// small level (tests/fixtures/ui/level.json) with the services, the character and its
// partner, the track, a camera and the main canvas. Time is driven by hand.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/resources/content.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/game_types.hpp"
#include "game/ui/popup_system/base_popup.hpp"
#include "game/ui/popups/win_popup.hpp"

namespace ui_test {

inline std::string FixturePath(const std::string& rel) {
    return std::string(ERADASH_FIXTURES) + "/ui/" + rel;
}

inline eng::Json ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name));
    std::stringstream text;
    text << in.rdbuf();
    return eng::Json::parse(text.str());
}

// `firstRoots` are searched before the fixture folder and the game's content.
inline eng::WorldConfig Config(std::vector<std::string> firstRoots = {}, bool withContent = true) {
    eng::WorldConfig c;
    c.contentRoots = std::move(firstRoots);
    c.contentRoots.push_back(FixturePath(""));
    if (withContent) c.contentRoots.push_back(eng::ContentStore::DefaultRoot());
    c.seeded = true;
    return c;
}

class UiWorld {
public:
    explicit UiWorld(eng::WorldConfig config = Config()) : world(std::move(config)) {
        Game::RegisterTypes();
        world.Scenes().SetBuildList({"scenes/Level 1.json"});
        world.Get<eng::PlatformInfo>().touchInterface = true;
    }

    void Build(const eng::Json& doc) {
        eng::BuildResult built = eng::BuildSceneDocument(world, doc, "fixture");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
    }
    void BuildLevel() { Build(ReadFixture("level.json")); }
    // A canvas tagged for popups and nothing else.
    void BuildCanvasOnly() {
        Build(eng::Json::parse(R"({"objects": [
            {"name": "GameManager", "components": {"GameManager": {}}},
            {"name": "MoneySystem", "components": {"MoneySystem": {}}},
            {"name": "Canvas", "tag": "MainCanvas", "components": {"Canvas": {}, "RectTransform": {}}}]})"));
    }

    void Frame() { world.Frame(1.0f / 60.0f); }
    void Step(float seconds) { world.Step(seconds); }
    // Past the first frames, where the game manager settles on Start.
    void Settle() { Step(0.1f); }
    void SetState(Core::GameState s) { Core::GameManager::Instance()->SetState(s); }
    Core::GameState State() { return Core::GameManager::Instance()->State(); }

    // Opens and closes a popup once, so that the popup list is loaded.
    void PreloadPopupList() {
        UI::PopupSystem::BasePopup::OpenPopupAsync<UI::Popups::WinPopup>(
            [](UI::Popups::WinPopup* p) { p->Close(); });
        for (int i = 0; i < 3 && !UI::PopupSystem::BasePopup::PopupList(); ++i) Frame();
        ASSERT_NE(UI::PopupSystem::BasePopup::PopupList(), nullptr);
    }

    template <class T>
    T* Find() {
        return world.FindObjectOfType<T>();
    }
    // Popups that are open: created and not closed.
    std::vector<std::string> OpenPopups() {
        std::vector<std::string> out;
        for (auto* p : world.FindObjectsOfType<UI::PopupSystem::BasePopup>())
            if (!p->Owner().DestroyRequested()) out.emplace_back(p->TypeName());
        return out;
    }
    // The first live object of that name.
    eng::SceneObject* Named(const std::string& name) {
        for (auto& o : world.Objects())
            if (o->IsAlive() && !o->DestroyRequested() && o->Name() == name) return o.get();
        return nullptr;
    }
    int CountNamed(const std::string& name) {
        int n = 0;
        for (auto& o : world.Objects())
            if (o->IsAlive() && !o->DestroyRequested() && o->Name() == name) ++n;
        return n;
    }

    eng::Input& Input() { return world.Get<eng::Input>(); }
    // A finger down at `p` in one frame, up in the next.
    void Tap(glm::vec2 p) {
        Input().FingerDown(0, p);
        Frame();
        Input().FingerUp(0, p);
        Frame();
    }
    glm::vec2 CenterOf(const std::string& name) {
        eng::SceneObject* o = Named(name);
        if (!o || !o->GetComponent<eng::RectTransform>())
            throw std::runtime_error("no UI element " + name);
        world.Get<eng::UiSystem>().Layout();
        return o->GetComponent<eng::RectTransform>()->ScreenRect().Center();
    }

    eng::World world;
};

}  // namespace ui_test
