/*
 * Follows popups from the request to their removal: the list of templates is loaded on demand, the
 * popup is created under the scene's canvas, with a dark backdrop if asked for, and closing takes
 * both away. The tests open popups through the static BasePopup::OpenPopupAsync, receive them in a
 * callback, and then inspect the scene objects and the log. Whether a frame is run in between
 * matters: without a loaded list the callback waits for a later frame, while with one it runs
 * inside the call.
 */
#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "game/ui/popup_system/popup_list_so.hpp"
#include "game/ui/popups/lose_popup.hpp"
#include "game/ui/popups/win_popup.hpp"
#include "tests/game/ui_fixture.hpp"

using UI::Popups::LosePopup;
using UI::Popups::WinPopup;
using UI::PopupSystem::BasePopup;
using ui_test::UiWorld;

TEST(UiPopupFramework, FirstOpeningCreatesThePopupOnceTheListHasLoaded) {
    UiWorld w;
    w.BuildCanvasOnly();
    WinPopup* opened = nullptr;
    BasePopup::OpenPopupAsync<WinPopup>([&](WinPopup* p) { opened = p; });
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(w.CountNamed("WinPopup"), 0);
    // The frame completes the loading of the list; until then there is neither a popup nor a
    // callback.
    w.Frame();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(&opened->Owner(), w.Named("WinPopup"));
    EXPECT_EQ(opened->GetTransform().Parent(), &w.Named("Canvas")->GetTransform());
    // No backdrop was asked for: the second argument was left out.
    EXPECT_EQ(opened->DarkenBackground(), nullptr);

    // With the list loaded, the next opening is done inside the call.
    LosePopup* lose = nullptr;
    BasePopup::OpenPopupAsync<LosePopup>([&](LosePopup* p) { lose = p; });
    ASSERT_NE(lose, nullptr);
    EXPECT_EQ(w.CountNamed("darkBack"), 0);
}

TEST(UiPopupFramework, BackdropIsBehindThePopupSharesItsVisibilityAndGoesWithIt) {
    UiWorld w;
    w.BuildCanvasOnly();
    w.PreloadPopupList();
    WinPopup* popup = nullptr;
    BasePopup::OpenPopupAsync<WinPopup>([&](WinPopup* p) { popup = p; }, true);
    ASSERT_NE(popup, nullptr);
    eng::SceneObject* back = popup->DarkenBackground();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name(), "darkBack");
    const auto& siblings = w.Named("Canvas")->GetTransform().Children();
    // Gives the place among the canvas's children. An object that is not one of them gets the
    // number of children, so a backdrop put elsewhere would fail the comparison below.
    auto pos = [&](const eng::SceneObject* o) {
        return std::find(siblings.begin(), siblings.end(), &o->GetTransform()) - siblings.begin();
    };
    EXPECT_LT(pos(back), pos(&popup->Owner()));
    auto* image = back->GetComponent<eng::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color, glm::vec4(0, 0, 0, 0.8f));
    EXPECT_TRUE(image->sprite.empty());
    // The rectangle on screen comes from the layout, so a frame has to run before it is read. It
    // must then cover the whole 1080 by 1920 screen.
    w.Frame();
    eng::UiRect rect = back->GetComponent<eng::RectTransform>()->ScreenRect();
    EXPECT_EQ(rect.min, glm::vec2(0, 0));
    EXPECT_EQ(rect.max, glm::vec2(1080, 1920));

    popup->Toggle(false);
    EXPECT_FALSE(popup->Owner().ActiveSelf());
    EXPECT_FALSE(back->ActiveSelf());
    popup->Toggle(true);
    EXPECT_TRUE(back->ActiveSelf());

    // Listeners of OnClose still find both in place.
    bool bothThere = false;
    popup->OnClose.Add(
        [&] { bothThere = !popup->Owner().DestroyRequested() && !back->DestroyRequested(); });
    // The listeners run inside Close, before either object is marked for destruction; the objects
    // themselves are gone after the next frame.
    popup->Close();
    EXPECT_TRUE(bothThere);
    w.Frame();
    EXPECT_EQ(w.CountNamed("WinPopup"), 0);
    EXPECT_EQ(w.CountNamed("darkBack"), 0);
}

// Each case takes away one thing an opening needs: the canvas, the template in the list, or the
// list itself. The callback must then stay uncalled, and the backdrop, though asked for, must not
// be left behind alone.
TEST(UiPopupFramework, FailedOpeningsAreLoggedAndCreateNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> firstRoots;
        bool withContent;
        bool canvas;
        const char* logged;
    };
    const std::string partial = ui_test::FixturePath("partial_list");
    const Case cases[] = {
        {"no canvas", {}, true, false, "Popup canvas is null!"},
        {"class not in the list",
         {partial},
         true,
         true,
         "Popup of type - UI.Popups.WinPopup was not found in the list"},
        {"no popup list", {}, false, true, "the popup list \"PopupListSO\" is not loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w(ui_test::Config(c.firstRoots, c.withContent));
        if (c.canvas)
            w.BuildCanvasOnly();
        else
            w.Build(eng::Json::parse(
                R"({"objects": [{"name": "GameManager", "components": {"GameManager": {}}}]})"));
        eng::LogCapture log;
        bool called = false;
        BasePopup::OpenPopupAsync<WinPopup>([&](WinPopup*) { called = true; }, true);
        // A good opening needs one frame for its list; the second one would reveal a popup that
        // came late.
        w.Frame();
        w.Frame();
        EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.logged)) << c.logged;
        EXPECT_FALSE(called);
        EXPECT_EQ(w.CountNamed("WinPopup"), 0);
        EXPECT_EQ(w.CountNamed("darkBack"), 0);
        // A missing list or template does not affect the canvas: it is found whenever the scene
        // has one.
        EXPECT_EQ(BasePopup::CanvasInstance() != nullptr, c.canvas);
    }
}

TEST(UiPopupFramework, MissingListIsLoadedAgainByTheNextOpening) {
    UiWorld w(ui_test::Config({}, false));
    w.BuildCanvasOnly();
    BasePopup::OpenPopupAsync<WinPopup>();
    w.Frame();
    EXPECT_EQ(BasePopup::PopupList(), nullptr);
    // The list turns up (a content folder added later): the next opening loads it.
    w.world.content.AddRoot(eng::ContentStore::DefaultRoot());
    // The failed load left the list null, and that makes this opening start a new load. The
    // content is there now, but the popup still has to wait a frame.
    BasePopup::OpenPopupAsync<WinPopup>();
    EXPECT_EQ(w.CountNamed("WinPopup"), 0);
    w.Frame();
    EXPECT_NE(BasePopup::PopupList(), nullptr);
    // One popup, not two: the request that failed earlier is not carried out once the list
    // arrives.
    EXPECT_EQ(w.CountNamed("WinPopup"), 1);
}

TEST(UiPopupFramework, RepeatedTemplateClassIsReportedAndTheFirstOneUsed) {
    UiWorld w(ui_test::Config({ui_test::FixturePath("repeated_list")}));
    w.BuildCanvasOnly();
    eng::LogCapture log;
    WinPopup* popup = nullptr;
    BasePopup::OpenPopupAsync<WinPopup>([&](WinPopup* p) { popup = p; });
    w.Frame();
    EXPECT_EQ(log.Count("Repeating types of popups in the popups collection. Type - WinPopup"), 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Name(), "WinPopup");  // not the later "WinVariant"
    // The repeated class does not cost the list its other templates.
    EXPECT_NE(BasePopup::PopupList()->GetPopup<LosePopup>(), nullptr);
}

TEST(UiPopupFramework, DestroyedCanvasIsLookedUpAgainInTheNextScene) {
    UiWorld w;
    w.world.Scenes().SetBuildList({"scenes/ui_canvas_a.json", "scenes/ui_canvas_b.json"});
    ASSERT_TRUE(w.world.Scenes().LoadSceneNow("ui_canvas_a"));
    w.PreloadPopupList();
    eng::SceneObject* first = BasePopup::CanvasInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "CanvasA");
    ASSERT_TRUE(w.world.Scenes().LoadSceneNow("ui_canvas_b"));
    w.Frame();
    // Scene B has a canvas of its own, yet this is null: CanvasA went with its scene, and the
    // accessor does not search for a replacement. The next opening does.
    EXPECT_EQ(BasePopup::CanvasInstance(), nullptr);
    WinPopup* popup = nullptr;
    BasePopup::OpenPopupAsync<WinPopup>([&](WinPopup* p) { popup = p; });
    // No frame was run since the request, so the popup list has outlived the change of scene.
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetTransform().Parent()->Object().Name(), "CanvasB");
}
