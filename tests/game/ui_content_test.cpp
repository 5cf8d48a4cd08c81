/*
 * Builds UI prefabs in a headless world and looks at the problems found on the way. CheckPrefab
 * chains loading, building and the UI data check, and gathers what they report in one
 * eng::Problems. The first test sweeps the content's ui folder and expects empty reports; the
 * second takes a prefab with known faults, so a check that went silent would fail there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/data/prefab.hpp"
#include "engine/resources/resources.hpp"
#include "game/ui/ui_checks.hpp"
#include "tests/game/ui_fixture.hpp"

namespace {

eng::Problems CheckPrefab(ui_test::UiWorld& w, const std::string& name) {
    eng::Problems problems;
    std::string error;
    auto prefab = w.world.Get<eng::PrefabCache>().Load(name, error);
    // Without a prefab there is nothing to build, so the load error alone is the report.
    if (!prefab) {
        problems.Add(name, "", error);
        return problems;
    }
    eng::BuildResult built = eng::BuildPrefab(w.world, *prefab);
    problems.Append(built.problems);
    UI::CheckUiData(built, problems);
    return problems;
}

}  // namespace

TEST(UiContent, EveryUiPrefabBuildsWithDrawableSpritesAndWorkingButtons) {
    ui_test::UiWorld w;
    int checked = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(eng::ContentStore::DefaultRoot() + "/prefabs/ui")) {
        if (entry.path().extension() != ".json") continue;
        std::string name = "ui/" + entry.path().stem().string();
        eng::Problems problems = CheckPrefab(w, name);
        EXPECT_TRUE(problems.Empty()) << problems.Report();
        ++checked;
    }
    // An empty folder would pass the loop with nothing checked; this lower bound rules that out.
    EXPECT_GE(checked, 5);
    std::string error;
    EXPECT_NE(w.world.GetResources().LoadNow("PopupListSO", &error), nullptr) << error;
}

TEST(UiContent, UnknownSpritesAndButtonsWithoutTheirMethodAreReported) {
    ui_test::UiWorld w;
    std::string report = CheckPrefab(w, "ui_broken_panel").Report();
    EXPECT_NE(report.find("unknown sprite \"rainbow\""), std::string::npos) << report;
    EXPECT_NE(report.find("Go: the button's target has no method \"Restart\""), std::string::npos)
        << report;
    EXPECT_NE(report.find("Nowhere: the button's target has no method \"NextLevel\""),
              std::string::npos)
        << report;
}
