/*
 * Checks that level data which would break the run is reported when the level is loaded. Each case
 * spoils one thing in a valid document, builds it and passes the result to the run validation,
 * whose report must name the problem and its place. The untouched document has to give an empty
 * report, otherwise the spoiled cases would prove little.
 */
#include "game/core/run_validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "run_fixture.hpp"

using run_test::ObjectNamed;
using run_test::PlayerFields;
using run_test::RunWorld;

namespace {

// Returns the report as text, empty when there is nothing to report. The built scene is not
// committed to the world, so the validation sees the data before any of it runs. A failed build
// gets its own prefix, which keeps it apart from a validation problem.
std::string Check(RunWorld& w, const eng::Json& doc) {
    eng::BuildResult built = eng::BuildSceneDocument(w.world, doc, "level.json");
    if (!built.Ok()) return "build: " + built.problems.Report();
    eng::Problems problems;
    Core::ValidateRun(built, problems);
    return problems.Report();
}

// The camera lives in a file of its own and is added here because the validation also looks at its
// aiming point.
eng::Json WithCamera() {
    eng::Json doc = run_test::ReadFixture("level.json");
    doc["objects"].push_back(run_test::ReadFixture("camera.json"));
    return doc;
}

void RemoveObject(eng::Json& doc, const std::string& name) {
    auto& list = doc["objects"];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value("name", "") == name) {
            // Erasing shifts the later entries, so the loop must stop here; only the first object
            // of that name goes.
            list.erase(i);
            return;
        }
}

}  // namespace

TEST(RunValidation, FixtureLevelPasses) {
    RunWorld w;
    EXPECT_EQ(Check(w, WithCamera()), "");
}

TEST(RunValidation, LevelDataThatWouldFailAtRunTimeIsReportedOnLoad) {
    struct Case {
        const char* what;
        std::function<void(eng::Json&)> spoil;
        const char* expect;
    };
    // The forms are listed by index but reported by name: entry 3 is Knight and entry 5 is
    // Hipster.
    const Case cases[] = {
        {"a form without shapes", [](eng::Json& d) { PlayerFields(d)["shapesByForm"].erase(3); },
         "shapesByForm has no entry for Knight"},
        {"a form without a renderer",
         [](eng::Json& d) { PlayerFields(d)["shapesByForm"][5]["Renderer"] = nullptr; },
         "entry Hipster has no Renderer"},
        {"one animation wrapper",
         [](eng::Json& d) { PlayerFields(d)["animationControllers"] = {"#player/Body"}; },
         "at least two entries"},
        {"a controller without walking",
         [](eng::Json& d) {
             // The same controller serves three cases, as it lacks the trigger "Walking" and the
             // states "Dying" and "Angry".
             ObjectNamed(d, "Player")["children"][13]["components"]["Animator"]["controller"] =
                 "no_walking";
         },
         "no trigger \"Walking\""},
        {"a controller without dying",
         [](eng::Json& d) {
             ObjectNamed(d, "Player")["children"][13]["components"]["Animator"]["controller"] =
                 "no_walking";
         },
         "no state \"Dying\""},
        {"a partner that cannot be angry",
         [](eng::Json& d) {
             ObjectNamed(d, "Beloved")["components"]["Animator"]["controller"] = "no_walking";
         },
         "no state \"Angry\""},
        {"two characters",
         [](eng::Json& d) {
             // An empty Player component is enough, since the case is about the count.
             d["objects"].push_back(
                 {{"name", "Twin"}, {"components", {{"Player", eng::Json::object()}}}});
         },
         "exactly one Player, this one has 2"},
        {"no partner", [](eng::Json& d) { RemoveObject(d, "Beloved"); }, "exactly one Beloved"},
        {"no level manager", [](eng::Json& d) { RemoveObject(d, "LevelManager"); },
         "exactly one LevelManager"},
        {"no track",
         [](eng::Json& d) {
             // The field is missing here and null in the next case; both must be reported as not
             // set.
             ObjectNamed(d, "LevelManager")["components"]["LevelManager"].erase("trackCollider");
         },
         "trackCollider is not set"},
        {"no centre point",
         [](eng::Json& d) {
             ObjectNamed(d, "LevelManager")["components"]["LevelManager"]["centerT"] = nullptr;
         },
         "centerT is not set"},
        {"no aiming point",
         [](eng::Json& d) {
             ObjectNamed(d, "Camera")["components"]["CameraFollow"]["belovedLookAt"] = nullptr;
         },
         "belovedLookAt is not set"},
        {"an untagged character", [](eng::Json& d) { ObjectNamed(d, "Player").erase("tag"); },
         "tagged \"Player\""},
        {"no input", [](eng::Json& d) { RemoveObject(d, "InputController"); },
         "exactly one InputController"},
    };
    for (const Case& c : cases) {
        RunWorld w;
        eng::Json doc = WithCamera();
        c.spoil(doc);
        const std::string report = Check(w, doc);
        // Searches for a part of the text, because one spoiled field may cause further problems.
        EXPECT_NE(report.find(c.expect), std::string::npos) << c.what << ":\n" << report;
        // A search from the end that starts at 0 can only match the beginning. It also fails for a
        // report that begins with "build: ", so each case must get through the build and be caught
        // by the validation.
        EXPECT_EQ(report.rfind("level.json: /objects", 0), 0u) << c.what << ": says where:\n"
                                                               << report;
    }
}
