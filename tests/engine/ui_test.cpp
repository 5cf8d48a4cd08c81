/*
 * Builds small UI scenes from JSON in a world, runs frames, and checks where elements land, which
 * button a tap presses and what is drawn in which order. The fixture registers the component types
 * first, because building a scene looks them up by name. Screen size and pointer events go in
 * through the input system and take effect with a frame. Results are read from element rectangles,
 * the draw list, or a counter component that a button calls by method name.
 */
#include "engine/ui/ui.hpp"

#include <gtest/gtest.h>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"

namespace {

// A component with one method that buttons may name.
class UiTestCounter : public eng::Component {
public:
    // Counts calls of either method; tests that reuse one world set it back to zero before each
    // case.
    int hits = 0;
    void Hit() { ++hits; }
    // Left out of Reflect below, so a button naming it must fail; it counts too, so that a call
    // getting through would show.
    void Secret() { ++hits; }
    static void Reflect(eng::TypeBuilder<UiTestCounter>& t) {
        t.Method("Hit", &UiTestCounter::Hit);
    }
};

class UiEngine : public ::testing::Test {
protected:
    void SetUp() override {
        eng::RegisterUiEngineTypes();
        eng::TypeRegistry::Global().RegisterComponent<UiTestCounter>("UiTestCounter");
    }
    void Screen(int w, int h) { world.Get<eng::Input>().SetScreenSize({w, h}); }
    // May be called more than once in a test: each call adds its objects to the same world.
    // ASSERT_TRUE leaves only this helper, so after a failed build the Commit is skipped but the
    // calling test goes on.
    void Build(const char* json) {
        eng::BuildResult built = eng::BuildSceneDocument(world, eng::Json::parse(json), "ui test");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
    }
    // Returns the first living object of that name, inactive ones included, or nullptr.
    eng::SceneObject* Named(const std::string& name) {
        for (auto& o : world.Objects())
            if (o->IsAlive() && o->Name() == name) return o.get();
        return nullptr;
    }
    // Dereferences without a check, so the name must exist and carry a RectTransform.
    eng::RectTransform& Rect(const std::string& name) {
        return *Named(name)->GetComponent<eng::RectTransform>();
    }
    eng::UiRect ScreenRect(const std::string& name) {
        // Lays out first, so that the rectangle reflects changes made since the last frame.
        world.Get<eng::UiSystem>().Layout();
        return Rect(name).ScreenRect();
    }
    void Frame() { world.Frame(1.0f / 60); }

    eng::World world;
};

// Width alone sets the scale here. Corner hangs from the top right by its own top right corner,
// Band stretches over the bottom quarter, and Inner is centred in Band, so its place depends on
// its parent's rectangle.
constexpr const char* PANEL = R"({"objects": [
  {"name": "Canvas", "components": {"Canvas": {"matchWidthOrHeight": 0}, "RectTransform": {}}, "children": [
    {"name": "Corner", "components": {"RectTransform": {
        "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-40, -60], "sizeDelta": [110, 110]}}},
    {"name": "Band", "components": {"RectTransform": {
        "anchorMin": [0, 0], "anchorMax": [1, 0.25], "sizeDelta": [-100, 0]}},
     "children": [
       {"name": "Inner", "components": {"RectTransform": {
           "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "anchoredPosition": [10, 20], "sizeDelta": [200, 100]}}}]}
  ]}]})";

}  // namespace

TEST_F(UiEngine, AnchorsPivotAndSizePlaceElementsOnScreensOfAnySize) {
    struct Case {
        int w, h;
        const char* element;
        eng::UiRect expected;
    };
    // Corner at 1080x1920: its pivot is at (1080 - 40, 1920 - 60) = (1040, 1860), and 110 less
    // each way gives (930, 1750). Inner: Band's centre (540, 240) plus (10, 20) is (550, 260),
    // with 100 and 50 to each side. At 2160x1920 the scale is 2, so the pivot is (1040, 960 - 60)
    // * 2 = (2080, 1800).
    const Case cases[] = {
        {1080, 1920, "Corner", {{930, 1750}, {1040, 1860}}},
        {1080, 1920, "Band", {{50, 0}, {1030, 480}}},
        {1080, 1920, "Inner", {{450, 210}, {650, 310}}},
        // Half the reference width: everything at half the pixels.
        {540, 960, "Corner", {{465, 875}, {520, 930}}},
        // A wider screen (matching the width): the canvas is 1080 units wide but only
        // 960 units high, so the corner keeps its distance from the top right.
        {2160, 1920, "Corner", {{1860, 1580}, {2080, 1800}}},
    };
    // Built once: the same elements have to follow every change of screen size.
    Build(PANEL);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " on " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        Screen(c.w, c.h);
        Frame();  // the screen size takes effect with the next frame's input
        eng::UiRect r = ScreenRect(c.element);
        EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3f);
        EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3f);
        EXPECT_NEAR(r.max.x, c.expected.max.x, 1e-3f);
        EXPECT_NEAR(r.max.y, c.expected.max.y, 1e-3f);
    }
}

TEST_F(UiEngine, CodeThatMovesAnElementKeepsItWhereItPutIt) {
    Build(PANEL);
    Frame();
    eng::Transform& inner = Named("Inner")->GetTransform();
    // A tween of the local x, as the tap hint's finger has.
    inner.SetLocalPosition(inner.LocalPosition() + glm::vec3(50, 0, 0));
    Frame();
    // The move is folded into the anchored position, 10 + 50 = 60, so later layouts keep it. On
    // screen the centre is then 540 + 60 = 600.
    EXPECT_EQ(Rect("Inner").anchoredPosition, glm::vec2(60, 20));
    EXPECT_NEAR(ScreenRect("Inner").Center().x, 600, 1e-3f);
    // On a screen-space canvas the world position is the screen point of the pivot
    // (the top right corner here).
    Named("Corner")->GetTransform().SetPosition({300, 400, 0});
    Frame();
    // A second frame checks that the position holds and is not pulled back to the old anchored
    // one.
    Frame();
    EXPECT_NEAR(ScreenRect("Corner").max.x, 300, 1e-3f);
    EXPECT_NEAR(ScreenRect("Corner").max.y, 400, 1e-3f);
}

namespace {

// Label covers the whole button, so taps land on a child of the button. Cover is the last sibling
// and thus lies on top of everything, but starts inactive. The button finds its receiver by id.
constexpr const char* BUTTONS = R"({"objects": [
  {"name": "Receiver", "id": "receiver", "components": {"UiTestCounter": {}}},
  {"name": "Canvas", "id": "canvas", "components": {"Canvas": {}, "RectTransform": {}}, "children": [
    {"name": "Go", "components": {
      "RectTransform": {"anchoredPosition": [0, 0], "sizeDelta": [200, 100]},
      "Image": {"sprite": "rounded"},
      "Button": {"target": "#receiver", "method": "Hit"}},
     "children": [{"name": "Label", "components": {
      "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, "Text": {"text": "GO"}}}]},
    {"name": "Cover", "active": false, "components": {
      "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "Image": {"color": [0, 0, 0, 0.8]}}}
  ]}]})";

}  // namespace

TEST_F(UiEngine, ATapPressesTheTopmostButtonUnderItWhenItBeginsAndEndsThere) {
    struct Case {
        const char* what;
        glm::vec2 down, up;
        bool mouse;
        bool cover, coverTakesTaps;
        bool canvasOn, interactable;
        int hits;
    };
    // Go is 200x100 around the centre of a 1080x1920 screen, from (440, 910) to (640, 1010). The
    // first two points lie inside it, the third well above.
    const glm::vec2 in{540, 960}, inToo{600, 990}, out{540, 1200};
    const Case cases[] = {
        {"touch inside", in, inToo, false, false, true, true, true, 1},
        {"on the label", in + glm::vec2(5, 5), in, false, false, true, true, true, 1},
        {"slides out", in, out, false, false, true, true, true, 0},
        {"slides in", out, in, false, false, true, true, true, 0},
        {"click inside", in, inToo, true, false, true, true, true, 1},
        {"click slides out", in, out, true, false, true, true, true, 0},
        {"under a backdrop", in, in, false, true, true, true, true, 0},
        {"under a see-through cover", in, in, false, true, false, true, true, 1},
        {"canvas disabled", in, in, false, false, true, false, true, 0},
        {"not interactable", in, in, false, false, true, true, false, 0},
    };
    Build(BUTTONS);
    auto* counter = Named("Receiver")->GetComponent<UiTestCounter>();
    // All cases share one world, so every switch is set anew each time, not only the one being
    // tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Named("Cover")->SetActive(c.cover);
        // A cover that is drawn but is no raycast target must let the tap through to the button.
        Named("Cover")->GetComponent<eng::Image>()->raycastTarget = c.coverTakesTaps;
        Named("Canvas")->GetComponent<eng::Canvas>()->SetEnabled(c.canvasOn);
        Named("Go")->GetComponent<eng::Button>()->interactable = c.interactable;
        counter->hits = 0;
        eng::TraceCapture trace;
        eng::Input& input = world.Get<eng::Input>();
        if (c.mouse)
            input.MouseDown(0, c.down);
        else
            input.FingerDown(0, c.down);
        // The press gets a frame of its own, so the system sees where it began before it sees the
        // release.
        Frame();
        if (c.mouse)
            input.MouseUp(0, c.up);
        else
            input.FingerUp(0, c.up);
        Frame();
        // One frame more than the release needs, so a late or repeated press would still be
        // counted.
        Frame();
        EXPECT_EQ(counter->hits, c.hits);
        // The capture is new for each case; every press leaves exactly one trace entry, and a tap
        // that presses nothing leaves none.
        EXPECT_EQ(trace.Of("button").size(), static_cast<size_t>(c.hits));
    }
}

TEST_F(UiEngine, AButtonCallsOnlyMethodsItsTargetRegistered) {
    Build(BUTTONS);
    auto* button = Named("Go")->GetComponent<eng::Button>();
    auto* counter = Named("Receiver")->GetComponent<UiTestCounter>();
    struct Case {
        const char* method;
        int hits;
        const char* logged;
    };
    // Names must match a registered method as a whole: "../Hit" is not resolved to Hit, and Secret
    // fails though the class has it.
    const Case cases[] = {
        {"Hit", 1, nullptr},
        {"Secret", 0, "no component of \"Receiver\" has a method \"Secret\""},
        {"../Hit", 0, "has a method \"../Hit\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        counter->hits = 0;
        button->method = c.method;
        eng::LogCapture log;
        // Pressed directly, without input or layout, so only the lookup of target and method is
        // tested.
        button->Press();
        EXPECT_EQ(counter->hits, c.hits);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.logged));
        }
    }
}

TEST_F(UiEngine, DrawListHoldsVisibleElementsInDrawOrder) {
    Build(BUTTONS);
    // Added after the screen canvas, yet expected first in the draw list, so the order cannot come
    // from creation.
    Build(R"({"objects": [{"name": "Bar", "transform": {"scale": [0.01, 0.01, 0.01]},
        "components": {"Canvas": {"renderMode": "WorldSpace"}, "RectTransform": {"sizeDelta": [200, 40]}},
        "children": [{"name": "Fill", "components": {
          "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          "Image": {"type": "Filled", "fillAmount": 0.25}}}]}]})");
    Frame();
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& item : world.Get<eng::UiSystem>().DrawList())
            out.push_back(item.object->Name());
        return out;
    };
    // World-space first; then parents before children, siblings in order; inactive left out.
    EXPECT_EQ(names(), (std::vector<std::string>{"Fill", "Go", "Label"}));
    const auto& fill = world.Get<eng::UiSystem>().DrawList().front();
    EXPECT_TRUE(fill.worldSpace);
    // The rectangle is in canvas units, not shrunk by the 0.01 scale. It also stays full size: the
    // fill amount is handed on separately and does not cut it.
    EXPECT_EQ(fill.rect.Size(), glm::vec2(200, 40));
    EXPECT_EQ(fill.fillAmount, 0.25f);
    // Switches both ways at once: an element activated later joins at its sibling position, and a
    // disabled canvas takes its children out of the list.
    Named("Cover")->SetActive(true);
    Named("Bar")->GetComponent<eng::Canvas>()->SetEnabled(false);
    Frame();
    EXPECT_EQ(names(), (std::vector<std::string>{"Go", "Label", "Cover"}));
}
