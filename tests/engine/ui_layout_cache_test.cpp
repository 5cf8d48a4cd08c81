// A canvas whose layout is kept must draw exactly what a fresh layout of it draws, after
// any change that code, tweens or the platform make; and a canvas nothing touched is not
// laid out again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"

namespace {

constexpr const char* SCENE = R"({"objects": [
  {"name": "Hud", "components": {"Canvas": {"sortOrder": 1}, "RectTransform": {}}, "children": [
    {"name": "Panel", "components": {
        "RectTransform": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [-40, 300]},
        "Image": {"color": "#203040", "outlineColor": "#000000", "outlineWidth": 4}},
     "children": [
       {"name": "Label", "components": {
           "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]},
           "Text": {"text": "Score 10", "fontSize": 60}}},
       {"name": "Bar", "components": {
           "RectTransform": {"anchorMin": [0, 0], "anchorMax": [0.5, 0], "pivot": [0, 0], "sizeDelta": [0, 40]},
           "Image": {"type": "Filled", "fillAmount": 0.5}}}]},
    {"name": "Group", "children": [
       {"name": "Badge", "components": {"RectTransform": {"sizeDelta": [80, 80]}, "Image": {"sprite": "star"}}}]}
  ]},
  {"name": "Popup", "components": {"Canvas": {"sortOrder": 2}, "RectTransform": {}}, "children": [
    {"name": "Backdrop", "components": {"RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                        "Image": {"color": "#00000080"}}}]},
  {"name": "Sign", "transform": {"position": [0, 2, 10], "scale": [0.01, 0.01, 0.01]},
   "components": {"Canvas": {"renderMode": "WorldSpace"}, "RectTransform": {"sizeDelta": [300, 100]}}, "children": [
    {"name": "SignText", "components": {"RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                        "Text": {"text": "GO"}}}]}
]})";

bool Same(const eng::UiDrawItem& a, const eng::UiDrawItem& b) {
    return a.kind == b.kind && a.object == b.object && a.canvas == b.canvas &&
           a.worldSpace == b.worldSpace && a.canvasToWorld == b.canvasToWorld &&
           a.rect.min == b.rect.min && a.rect.max == b.rect.max && a.color == b.color &&
           a.raycastTarget == b.raycastTarget && a.sprite == b.sprite &&
           a.imageType == b.imageType && a.fillMethod == b.fillMethod &&
           a.fillOrigin == b.fillOrigin && a.fillClockwise == b.fillClockwise &&
           a.fillAmount == b.fillAmount && a.outlineColor == b.outlineColor &&
           a.outlineWidth == b.outlineWidth && a.shadowColor == b.shadowColor &&
           a.shadowOffset == b.shadowOffset && a.text == b.text && a.fontSize == b.fontSize &&
           a.alignment == b.alignment;
}

bool Same(const std::vector<eng::UiDrawItem>& a, const std::vector<eng::UiDrawItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}

struct Hud {
    Hud() {
        eng::RegisterUiEngineTypes();
        // Not the reference shape, so that width and height matter differently.
        world.Get<eng::Input>().SetScreenSize({600, 1000});
        eng::BuildResult built = eng::BuildSceneDocument(world, eng::Json::parse(SCENE), "hud");
        EXPECT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
        world.Frame(1 / 60.f);
        world.Frame(1 / 60.f);
    }
    eng::SceneObject& Named(const std::string& name) {
        for (auto& o : world.Objects())
            if (o->IsAlive() && o->Name() == name) return *o;
        throw std::runtime_error("no " + name);
    }
    template <class T>
    T& Get(const std::string& name) {
        return *Named(name).GetComponent<T>();
    }
    // What the kept layouts give, and what laying every canvas out afresh gives.
    std::vector<eng::UiDrawItem> Kept() {
        ui.Layout();
        return ui.DrawList();
    }
    std::vector<eng::UiDrawItem> Fresh() {
        eng::SceneObject::TreeChanged();  // no kept layout holds after this
        ui.Layout();
        return ui.DrawList();
    }
    eng::World world;
    eng::UiSystem& ui = world.Get<eng::UiSystem>();
};

TEST(UiLayoutCache, EveryChangeShowsAndTheKeptLayoutDrawsWhatAFreshOneDraws) {
    struct Case {
        const char* what;
        std::function<void(Hud&)> change;
    };
    const Case cases[] = {
        {"text", [](Hud& h) { h.Get<eng::Text>("Label").text = "Score 11"; }},
        {"colour", [](Hud& h) { h.Get<eng::Image>("Panel").color.r = 1; }},
        {"fill", [](Hud& h) { h.Get<eng::Image>("Bar").SetFillAmount(0.75f); }},
        {"outline", [](Hud& h) { h.Get<eng::Image>("Panel").outlineWidth = 8; }},
        {"sprite", [](Hud& h) { h.Get<eng::Image>("Badge").sprite = "heart"; }},
        {"anchors", [](Hud& h) { h.Get<eng::RectTransform>("Panel").anchorMin.x = 0.2f; }},
        {"size", [](Hud& h) { h.Get<eng::RectTransform>("Panel").sizeDelta.y = 400; }},
        {"pivot",
         [](Hud& h) {
             h.Get<eng::RectTransform>("Panel").pivot = {0.5f, 0};
         }},
        {"position", [](Hud& h) { h.Get<eng::RectTransform>("Bar").anchoredPosition.x = 30; }},
        {"a move of the transform (a tween)",
         [](Hud& h) {
             h.Named("Label").GetTransform().SetLocalPosition({12, 5, 0});
         }},
        {"a parent scaled (text size and outline follow)",
         [](Hud& h) {
             h.Named("Panel").GetTransform().SetLocalScale({1.5f, 1.5f, 1});
         }},
        {"an element deactivated", [](Hud& h) { h.Named("Bar").SetActive(false); }},
        {"a plain object above an element deactivated",
         [](Hud& h) { h.Named("Group").SetActive(false); }},
        {"an image disabled", [](Hud& h) { h.Get<eng::Image>("Panel").SetEnabled(false); }},
        {"a whole canvas disabled", [](Hud& h) { h.Get<eng::Canvas>("Popup").SetEnabled(false); }},
        {"an element destroyed", [](Hud& h) { h.world.Destroy(&h.Named("Badge")); }},
        {"an element re-parented",
         [](Hud& h) {
             h.Named("Badge").GetTransform().SetParent(&h.Named("Panel").GetTransform());
         }},
        {"an element added",
         [](Hud& h) {
             eng::SceneObject* o = h.world.CreateObject("New");
             o->GetTransform().SetParent(&h.Named("Panel").GetTransform(), false);
             o->AddComponent<eng::RectTransform>();
             o->AddComponent<eng::Image>();
         }},
        {"the screen size",
         [](Hud& h) {
             h.world.Get<eng::Input>().SetScreenSize({720, 1600});
         }},
        {"match width or height", [](Hud& h) { h.Get<eng::Canvas>("Hud").matchWidthOrHeight = 1; }},
        {"sort order", [](Hud& h) { h.Get<eng::Canvas>("Hud").sortOrder = 5; }},
        {"a world-space canvas moved",
         [](Hud& h) {
             h.Named("Sign").GetTransform().SetPosition({1, 2, 12});
         }},
    };
    for (const Case& k : cases) {
        Hud h;
        const auto before = h.Kept();
        k.change(h);
        const auto kept = h.Kept();
        const auto fresh = h.Fresh();
        EXPECT_FALSE(Same(before, fresh)) << k.what << ": the change does not show";
        EXPECT_TRUE(Same(kept, fresh)) << k.what << ": the kept layout is stale";
    }
}

TEST(UiLayoutCache, ACanvasNothingTouchedIsNotLaidOutAgain) {
    Hud h;
    const uint64_t laidOut = h.ui.CanvasLayouts();
    for (int i = 0; i < 5; ++i) h.world.Frame(1 / 60.f);
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut);
    // A text changes every frame (a timer): still no layout, and the text shows.
    for (int i = 0; i < 5; ++i) {
        h.Get<eng::Text>("Label").text = "Time " + std::to_string(i);
        h.world.Frame(1 / 60.f);
        std::string shown;
        for (const auto& item : h.ui.DrawList())
            if (item.object == &h.Named("Label")) shown = item.text;
        EXPECT_EQ(shown, "Time " + std::to_string(i));
    }
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut);
    // Code that puts an element where it already is, every frame (a follower at rest).
    for (int i = 0; i < 3; ++i) {
        eng::Transform& badge = h.Named("Badge").GetTransform();
        badge.SetLocalPosition(badge.LocalPosition());
        h.world.Frame(1 / 60.f);
    }
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut);
    // One element moved: only its canvas is laid out again.
    h.Named("Badge").GetTransform().SetLocalPosition({3, 3, 0});
    h.world.Frame(1 / 60.f);
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut + 1);
}

// A screen canvas is put on the screen on every pass; under a parent that is moved,
// turned and scaled (as the game's main canvas is), that works out its local values
// through the parent's matrix, and once it is there the canvas keeps its layout.
TEST(UiLayoutCache, AScreenCanvasUnderAParentIsLaidOutOnceAndThenKept) {
    Hud h;
    eng::Transform& holder = h.world.CreateObject("Holder")->GetTransform();
    holder.SetLocalPosition({7.3f, -3, 2});
    holder.SetLocalEulerAngles({0, 20, 5});
    holder.SetLocalScale({1.7f, 0.6f, 2});
    h.Named("Hud").GetTransform().SetParent(&holder);
    h.world.Frame(1 / 60.f);
    const uint64_t laidOut = h.ui.CanvasLayouts();
    for (int i = 0; i < 5; ++i) h.world.Frame(1 / 60.f);
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut);
    // The parent moved: the canvas is put back where it belongs, and laid out again once.
    holder.SetLocalPosition({-4, 1, 0});
    for (int i = 0; i < 3; ++i) h.world.Frame(1 / 60.f);
    EXPECT_EQ(h.ui.CanvasLayouts(), laidOut + 1);
    EXPECT_TRUE(Same(h.Kept(), h.Fresh()));
    // On the screen's centre, upright, as a root canvas is.
    const eng::Transform& hud = h.Named("Hud").GetTransform();
    EXPECT_LT(glm::distance(hud.Position(), glm::vec3(300, 500, 0)), 1e-3f);
    EXPECT_GT(std::abs(hud.Rotation().w), 1 - 1e-6f);
}

// Moves and rect changes inside a canvas lay out again only the changed elements and
// what is under them; whatever mix of them a frame brings, the result is what a fresh
// layout of the whole canvas gives.
TEST(UiLayoutCache, AChangedElementIsLaidOutWithWhatIsUnderItOnly) {
    struct Case {
        const char* what;
        std::function<void(Hud&)> change;
        uint64_t placed;  // elements placed again: the changed ones and everything under them
    };
    auto move = [](Hud& h, const char* name, glm::vec3 to) {
        h.Named(name).GetTransform().SetLocalPosition(to);
    };
    const Case cases[] = {
        {"a leaf moved",
         [&](Hud& h) {
             move(h, "Badge", {3, 3, 0});
         },
         1},
        {"a parent moved (its children go with it)",
         [&](Hud& h) {
             move(h, "Panel", {0, -50, 0});
         },
         3},
        {"a plain object above an element moved",
         [&](Hud& h) {
             move(h, "Group", {40, 0, 0});
         },
         2},
        {"two elements in different branches moved",
         [&](Hud& h) {
             move(h, "Label", {12, 5, 0});
             move(h, "Badge", {3, 3, 0});
         },
         2},
        {"a child and its parent moved (the parent's pass takes the child)",
         [&](Hud& h) {
             move(h, "Label", {12, 5, 0});
             move(h, "Panel", {0, -50, 0});
         },
         3},
        {"a parent resized (its children's rectangles follow) and a child moved",
         [&](Hud& h) {
             h.Get<eng::RectTransform>("Panel").sizeDelta.x = -200;
             move(h, "Bar", {0, 20, 0});
         },
         3},
        {"a child's anchored position set by code",
         [](Hud& h) { h.Get<eng::RectTransform>("Bar").anchoredPosition.y = 25; }, 1},
        {"a parent scaled",
         [](Hud& h) {
             h.Named("Panel").GetTransform().SetLocalScale({2, 2, 1});
         },
         3},
    };
    for (const Case& k : cases) {
        Hud h;
        const auto before = h.Kept();
        const uint64_t placed = h.ui.ElementsPlaced();
        k.change(h);
        const auto kept = h.Kept();
        EXPECT_EQ(h.ui.ElementsPlaced() - placed, k.placed) << k.what;
        const auto fresh = h.Fresh();
        EXPECT_FALSE(Same(before, fresh)) << k.what << ": the change does not show";
        EXPECT_TRUE(Same(kept, fresh)) << k.what << ": the kept layout is stale";
        // A move folded into the element's position sticks: the next frames keep it.
        for (int i = 0; i < 2; ++i) h.world.Frame(1 / 60.f);
        EXPECT_TRUE(Same(h.Kept(), fresh)) << k.what << ": the move did not stick";
    }
}

}  // namespace
