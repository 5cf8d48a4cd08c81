/*
 * Runs frames over small UI scenes and reads the labels and positions back, for the frame-rate
 * display and for the finger of the tap hint. The rate tests build their scene from inline JSON
 * through FpsWorld, whose arguments set the two thresholds and leave out the level label, and then
 * run frames of one fixed length so that the rates are known in advance. The finger test takes the
 * fixture's level instead and steps to chosen moments of the slide.
 */
#include <gtest/gtest.h>

#include "engine/tween/tween.hpp"
#include "game/ui/popups/waiting_popup.hpp"
#include "game/utils/average_fps_display.hpp"
#include "tests/game/ui_fixture.hpp"

using ui_test::UiWorld;

namespace {

struct FpsWorld {
    explicit FpsWorld(bool withLevelName = true, float low = 30, float average = 50) {
        eng::Json doc = eng::Json::parse(R"({"objects": [
          {"name": "GameManager", "components": {"GameManager": {}}},
          {"name": "Canvas", "components": {"Canvas": {}, "RectTransform": {}}, "children": [
            {"name": "Fps", "id": "fps", "components": {"RectTransform": {}, "AverageFpsDisplay": {
               "averageFpsText": "#fps/Average", "currentFpsText": "#fps/Current", "levelName": "#fps/Name",
               "timeBeforeUpdateAverage": 1, "timeBeforeUpdateCurrent": 0.25,
               "goodFpsColor": [0, 1, 0, 1], "averageFpsColor": [1, 1, 0, 1], "lowFpsColor": [1, 0, 0, 1]}},
             "children": [
               {"name": "Average", "components": {"RectTransform": {}, "Text": {"text": "-"}}},
               {"name": "Current", "components": {"RectTransform": {}, "Text": {"text": "-"}}},
               {"name": "Name", "components": {"RectTransform": {}, "Text": {"text": "-"}}}]}]}]})");
        // This path follows the order of the JSON above: the canvas is the second object and the
        // display its first child.
        auto& fields = doc["objects"][1]["children"][0]["components"]["AverageFpsDisplay"];
        if (!withLevelName) fields["levelName"] = nullptr;
        fields["lowFpsValue"] = low;
        fields["averageFpsValue"] = average;
        w.Build(doc);
    }
    eng::Text& Label(const char* name) { return *w.Named(name)->GetComponent<eng::Text>(); }
    void Run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) w.world.Frame(dt);
    }
    UiWorld w;
};

}  // namespace

TEST(UiFpsDisplay, ShowsTheAverageAndTheCurrentRateWithOneDecimalAfterTheirPeriods) {
    FpsWorld f;
    const float dt = 1.0f / 59.8f;
    f.Run(59, dt);
    EXPECT_EQ(f.Label("Average").text, "-");  // the first refresh comes one period after start
    EXPECT_EQ(f.Label("Current").text, "Cur: 59.8");
    // 59 frames of 1/59.8 s last 0.987 s, just short of the average's period of 1 s; two more
    // bring the total to 1.02 s.
    f.Run(2, dt);
    EXPECT_EQ(f.Label("Average").text, "Avg: 59.8");
    EXPECT_EQ(f.Label("Name").text, "Level 1");
}

TEST(UiFpsDisplay, AverageCountsGameTimeAndTheCurrentRateRealTime) {
    FpsWorld f(false);
    eng::GameTime::SetScale(2);
    f.Run(31, 1.0f / 60);  // half a second of real time is a whole period of game time
    eng::GameTime::SetScale(1);
    EXPECT_EQ(f.Label("Average").text, "Avg: 30.0");
    EXPECT_EQ(f.Label("Current").text, "Cur: 60.0");
    EXPECT_EQ(f.Label("Name").text, "-");
}

// A rate equal to a threshold is not below it: 16 against a low of 16 gets the middle colour, and
// against an average of 16 the good one. The low threshold decides first, so 17 / 16 still gives
// the low colour.
TEST(UiFpsDisplay, ThresholdsAreStrict) {
    struct Case {
        float low, average;
        glm::vec4 color;
    };
    const glm::vec4 good{0, 1, 0, 1}, middle{1, 1, 0, 1}, low{1, 0, 0, 1};
    // The rate is exactly 16 frames per second.
    const Case cases[] = {
        {20, 30, low}, {16, 30, middle}, {10, 16, good}, {16, 16, good},
        {17, 16, low}, {10, 12, good},   {20, 10, low},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " / " + std::to_string(c.average));
        FpsWorld f(true, c.low, c.average);
        // 0.0625 is a power of two, so the frame times add up without rounding; 17 of them make
        // 1.0625 s, past the first period.
        f.Run(17, 0.0625f);
        EXPECT_EQ(f.Label("Average").text, "Avg: 16.0");
        EXPECT_EQ(f.Label("Average").color, c.color);
        EXPECT_EQ(f.Label("Current").color, c.color);
    }
}

TEST(UiTapHint, FingerSlidesToTheTargetAndBackWithoutEnd) {
    UiWorld w;
    w.BuildLevel();
    w.Settle();
    w.PreloadPopupList();
    w.SetState(Core::GameState::Waiting);
    eng::SceneObject* finger = w.Named("Finger");
    ASSERT_NE(finger, nullptr);
    EXPECT_EQ(finger->GetTransform().LocalPosition().x, -220.0f);
    float hintCenter = w.CenterOf("Hint").x;
    struct Mark {
        float at;
        float x;
    };
    float elapsed = 0;
    // One slide takes 1.7 s. At 0.85 s the eased half is spread over the 440 units from -220 to
    // 220; the later marks are the ends of the first, second and third slides.
    for (Mark m : {Mark{0.85f, -220 + 440 * eng::ApplyEase(eng::DEFAULT_EASE, 0.5f)},
                   Mark{1.7f, 220}, Mark{3.4f, -220}, Mark{5.1f, 220}}) {
        // The marks are times since the start, while a step is a duration, hence the difference.
        w.Step(m.at - elapsed);
        elapsed = m.at;
        EXPECT_NEAR(finger->GetTransform().LocalPosition().x, m.x, 0.5f) << "at " << m.at;
        EXPECT_NEAR(w.CenterOf("Finger").x, hintCenter + m.x, 0.5f) << "on screen at " << m.at;
    }
}
