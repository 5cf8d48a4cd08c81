// `eradash validate` checks a data asset as play uses it: a popup list that leaves out a
// popup the game opens passes the file format but stops every level, so it is a problem.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log/log.hpp"
#include "game/tools/validate.hpp"

namespace fs = std::filesystem;

namespace {

TEST(ValidateAssets, ThePopupListMustHoldEveryPopupTheGameOpens) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir =
        fs::path(::testing::TempDir()) / ("validate_assets-" + std::to_string(::getpid()));
    const std::string all =
        R"("ui/waiting_popup", "ui/game_popup", "ui/finish_popup", "ui/win_popup", "ui/lose_popup")";
    struct Case {
        std::string list;
        // The texts expected, in the order of the report. Entries are counted from 0: the five
        // popups take 0 to 4, so in the last case the null is entry 5 and the second win popup
        // entry 6.
        std::vector<std::string> problems;
    } cases[] = {
        {R"({"type": "PopupListSO", "fields": {"popups": [)" + all + "]}}", {}},
        {R"({"type": "PopupListSO"})",
         {"/fields/popups: no template of UI.Popups.WaitingPopup",
          "/fields/popups: no template of UI.Popups.GamePopup",
          "/fields/popups: no template of UI.Popups.FinishPopup",
          "/fields/popups: no template of UI.Popups.WinPopup",
          "/fields/popups: no template of UI.Popups.LosePopup"}},
        {R"({"type": "PopupListSO", "fields": {"popups": ["ui/waiting_popup", "ui/game_popup",
            "ui/finish_popup", "ui/win_popup"]}})",
         {"/fields/popups: no template of UI.Popups.LosePopup"}},
        {R"({"type": "PopupListSO", "fields": {"popups": [)" + all + R"(, null, "ui/win_popup"]}})",
         {"/fields/popups/5: PopupListSO: entry 5 of the popups collection is empty",
          "/fields/popups/6: Repeating types of popups in the popups collection. Type - WinPopup"}},
    };
    for (const auto& c : cases) {
        // The folder is emptied for each case, so nothing from the one before is validated again.
        fs::remove_all(dir);
        fs::create_directories(dir / "resources");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is validated.
        std::ofstream(dir / "resources/PopupListSO.json") << c.list;
        eng::LogCapture quiet;
        Game::ValidationReport report = Game::ValidateContent(dir.string());
        std::vector<std::string> got;
        for (const auto& p : report.problems.List()) {
            std::string line = p.ToString();
            EXPECT_EQ(line.rfind("resources/PopupListSO.json: ", 0), 0u) << line;
            line = line.substr(std::string("resources/PopupListSO.json: ").size());
            // A reported line that begins with an expected text is cut to that text, so the
            // wording after it is left open. Other lines stay whole and show up in the comparison,
            // which also checks number and order.
            for (const auto& want : c.problems)
                if (line.rfind(want, 0) == 0) line = want;
            got.push_back(line);
        }
        EXPECT_EQ(got, c.problems) << c.list;
    }
    fs::remove_all(dir);
}

}  // namespace
