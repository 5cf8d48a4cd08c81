// Content written to hurt: nesting without end, prefabs that multiply, lists of
// duplicates, links out of the folder and files that are not files. Each gets a clear
// problem and a bounded build, never a crash or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"

namespace fs = std::filesystem;

namespace {

// Each test writes hostile content to disk, builds it through a real World and checks which
// problems come back, how many objects were made and how long it took. Write fills the folder,
// Make points a World at it, and BuildScene calls Make only when no world exists yet, so a test
// that needs other content roots sets world first. base holds everything a test creates and root,
// the content folder, lies one level below it, so that files can sit outside the content folder
// and still be removed with it. TearDown drops the world before it deletes the files.
class HostileContent : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep test processes running side by side from deleting each
        // other's files.
        base = fs::path(::testing::TempDir()) /
               ("hostile_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // A process id can come round again, so a folder left by an interrupted run is cleared
        // first.
        fs::remove_all(base);
        root = base / "content";
        fs::create_directories(root);
    }
    void TearDown() override {
        world.reset();
        fs::remove_all(base);
    }
    void Write(const fs::path& file, const std::string& text) {
        // Parent folders are made on demand, so a test can write to a nested path straight away.
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a build reads it. A second Write to the same path replaces the old text.
        std::ofstream(file) << text;
    }
    eng::World& Make() {
        eng::WorldConfig c;
        c.contentRoots = {root.string()};
        world = std::make_unique<eng::World>(c);
        return *world;
    }
    eng::BuildResult BuildScene(const std::string& rel) {
        // The world is kept between calls, so a test that rewrites one scene file and builds again
        // also checks that the new text is read.
        if (!world) Make();
        eng::LogCapture quiet;
        return eng::BuildSceneFile(*world, rel);
    }
    // {"objects": [ one object with `depth` objects in a chain below it ]}
    static std::string Chain(int depth) {
        // Chain(2) gives an "n" holding an "n" holding the leaf: depth + 1 objects in all. Plain
        // loops build the text, so a depth of 100000 costs the test no call stack of its own.
        std::string s = R"({"objects": [)";
        for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
        s += R"({"name": "leaf"})";
        for (int i = 0; i < depth; ++i) s += "]}";
        return s + "]}";
    }
    // The steady clock cannot jump when the system time is set, which would upset the time bounds.
    static double SecondsSince(std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    fs::path base, root;
    std::unique_ptr<eng::World> world;
};

TEST_F(HostileContent, NestingIsBuiltUpToTheDepthLimitAndRefusedPastIt) {
    // With a limit of 64, limit - 1 objects below the top one make exactly 64 levels and pass; one
    // more is refused. The two far larger depths must end in the same single problem, not in a
    // stack overflow.
    const int limit = eng::MAX_OBJECT_DEPTH;
    struct Case {
        int below;  // objects under the top one
        bool ok;
    } cases[] = {{limit - 1, true}, {limit, false}, {4515, false}, {100000, false}};
    for (const auto& c : cases) {
        Write(root / "scenes/deep.json", Chain(c.below));
        auto t0 = std::chrono::steady_clock::now();
        auto built = BuildScene("scenes/deep.json");
        EXPECT_LT(SecondsSince(t0), 5.0) << c.below;
        EXPECT_EQ(built.Ok(), c.ok) << c.below << "\n" << built.problems.Report();
        if (c.ok) {
            EXPECT_EQ(built.objects.size(), static_cast<size_t>(c.below) + 1);
            continue;
        }
        // One problem stands for the whole refused branch, however many objects it holds.
        ASSERT_EQ(built.problems.Size(), 1u) << built.problems.Report();
        const auto& p = built.problems.List()[0];
        EXPECT_EQ(p.message, "objects nested more than 64 deep (prefabs included)");
        std::string want = "/objects/0";
        // The top object is level 1, so 64 steps down name level 65, the first one refused.
        for (int i = 0; i < limit; ++i) want += "/children/0";
        EXPECT_EQ(p.path, want) << "the first object past the limit";
        // What lies above the cut is still built: 64 objects for each refused case.
        EXPECT_EQ(built.objects.size(), static_cast<size_t>(limit));
    }
}

TEST_F(HostileContent, PrefabsThatMultiplyStopAtTheObjectLimit) {
    // Nine levels of ten copies each would be 10^9 objects.
    Write(root / "prefabs/p0.json", R"({"name": "leaf"})");
    // Level k holds ten links to level k - 1, so p1 makes 10 leaves and p2 makes 100. Each file
    // stays tiny; only following the links makes the content huge.
    for (int k = 1; k <= 9; ++k) {
        std::string kids;
        for (int i = 0; i < 10; ++i)
            kids += std::string(i ? ", " : "") + R"({"prefab": "p)" + std::to_string(k - 1) + "\"}";
        Write(root / ("prefabs/p" + std::to_string(k) + ".json"),
              R"({"name": "p", "children": [)" + kids + "]}");
    }
    Write(root / "scenes/bomb.json", R"({"objects": [{"prefab": "p9"}]})");
    auto t0 = std::chrono::steady_clock::now();
    auto built = BuildScene("scenes/bomb.json");
    EXPECT_LT(SecondsSince(t0), 20.0);
    // Reaching the limit ends the build with one problem, not one for each object left out.
    ASSERT_EQ(built.problems.Size(), 1u) << built.problems.Report();
    EXPECT_EQ(built.problems.List()[0].message,
              "more than 50000 objects (prefabs included); the rest is left out");
    EXPECT_EQ(built.objects.size(), eng::MAX_OBJECTS_PER_BUILD);

    // The same limit holds for one prefab built alone (what `validate` does).
    std::string error;
    auto asset = world->Get<eng::PrefabCache>().Load("p9", error);
    ASSERT_TRUE(asset) << error;
    // The limit counts per build: objects made by the scene build above do not use up this one's
    // share, so it reaches the full number again.
    auto alone = eng::BuildPrefab(*world, *asset);
    EXPECT_FALSE(alone.Ok());
    EXPECT_EQ(alone.objects.size(), eng::MAX_OBJECTS_PER_BUILD);
}

TEST_F(HostileContent, AMillionBadEntriesAreCountedButOnlyTheFirstAreListed) {
    // The first entry is written without a comma and the loop adds 999999 more, a million numbers
    // where objects belong.
    std::string kids = "1";
    for (int i = 1; i < 1000000; ++i) kids += ",1";
    Write(root / "scenes/many.json", R"({"objects": [{"children": [)" + kids + "]}]}");
    auto built = BuildScene("scenes/many.json");
    // Size counts every problem, while List stays short: 100 entries and one closing line that
    // carries the other 999900.
    EXPECT_EQ(built.problems.Size(), 1000000u);
    const auto& list = built.problems.List();
    ASSERT_EQ(list.size(), eng::Problems::MAX_PER_FILE + 1);
    EXPECT_EQ(list[0].ToString(),
              "scenes/many.json: /objects/0/children/0: expected an object, got a number");
    EXPECT_EQ(list.back().ToString(), "scenes/many.json: /: ... and 999900 more problems");
}

TEST_F(HostileContent, DuplicateBuildListEntriesAreFoundInOnePass) {
    Write(root / "scenes/a.json", R"({"objects": []})");
    std::string entries = "\"scenes/a.json\"";
    // Ten thousand equal entries. Comparing every pair would take about 50 million comparisons,
    // which the time bound below is there to notice.
    for (int i = 1; i < 10000; ++i) entries += ", \"scenes/a.json\"";
    Write(root / "build_list.json", R"({"scenes": [)" + entries + "]}");
    // LoadBuildList is called on the world directly, without BuildScene, so the world has to be
    // made here.
    Make();
    eng::Problems problems;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(world->Scenes().LoadBuildList(problems));
    EXPECT_LT(SecondsSince(t0), 2.0);
    EXPECT_EQ(problems.Size(), 9999u) << "one for each copy after the first";
    ASSERT_EQ(problems.List().size(), eng::Problems::MAX_PER_FILE + 1);
    // The problem is placed at the later copy and names the first one, so both can be found in the
    // list.
    EXPECT_EQ(problems.List()[0].ToString(),
              "build_list.json: /scenes/1: two scenes are named \"a\" (the other is /scenes/0)");
}

TEST_F(HostileContent, ProblemsOfSeveralFilesAreCappedPerFileWhenJoined) {
    eng::Problems a, b;
    // Both lists pass the cap for one.json by themselves, 150 and 120 against 100, so each already
    // hides some of its problems before they are joined.
    for (int i = 0; i < 150; ++i) a.Add("one.json", "/" + std::to_string(i), "bad");
    b.Add("two.json", "", "bad");
    for (int i = 0; i < 120; ++i) b.Add("one.json", "/x", "bad");
    a.Append(b);
    // 150 + 1 + 120: Append has to carry over the problems that b counted but did not list.
    EXPECT_EQ(a.Size(), 271u);
    size_t one = 0, two = 0;
    std::string summary;
    for (const auto& p : a.List()) {
        if (p.file == "two.json") ++two;
        if (p.file == "one.json") ++one;
        // Finds the closing lines by their leading dots and joins them, so a second one for the
        // same file would show in the comparison below.
        if (p.message.rfind("...", 0) == 0) summary += p.ToString() + "|";
    }
    EXPECT_EQ(two, 1u);
    // The closing line bears the file's name too, hence one more than the cap.
    EXPECT_EQ(one, eng::Problems::MAX_PER_FILE + 1);
    // 270 problems of one.json less the 100 listed leave 170. Adding up only the hidden ones, 50
    // and 20, would miss b's listed hundred that no longer fit.
    EXPECT_EQ(summary, "one.json: /: ... and 170 more problems|");
}

// Files that a content folder must not hand out, whatever their name.
TEST_F(HostileContent, OnlyRegularFilesInsideTheFolderAreRead) {
    // This text serves as a marker: if it turns up in any report, the outside file was read and
    // quoted.
    const std::string secret = R"({"name": "the outside file's own text"})";
    Write(base / "outside/secret.json", secret);
    Write(root / "prefabs/real.json", R"({"name": "inside"})");
    fs::create_directories(root / "prefabs");
    fs::create_symlink(base / "outside/secret.json", root / "prefabs/out.json");
    fs::create_symlink(root / "prefabs/real.json", root / "prefabs/alias.json");
    // A relative target is resolved from the link's own folder, so two steps up from prefabs is
    // base.
    fs::create_symlink("../../outside/secret.json", root / "prefabs/relout.json");
    // Here the folder is the link and the file in it is an ordinary one, so looking at the last
    // part of the path alone would not notice that it leads outside.
    fs::create_symlink(base / "outside", root / "prefabs/outdir");
    fs::create_symlink(root / "prefabs/nowhere.json", root / "prefabs/dangling.json");
    // An ordinary open of a fifo for reading waits for a writer, and none ever comes, so the build
    // must refuse it without waiting.
    ASSERT_EQ(::mkfifo((root / "prefabs/fifo.json").c_str(), 0600), 0);
    fs::create_directories(root / "prefabs/folder.json");
    // One byte over the limit, the smallest size that must be refused.
    Write(base / "big.json", std::string(eng::ContentStore::MAX_FILE_BYTES + 1, ' '));
    fs::rename(base / "big.json", root / "prefabs/big.json");

    struct Case {
        const char* prefab;
        const char* problem;  // "" when it loads
    } cases[] = {
        {"real", ""},
        {"alias", ""},  // a link that stays inside is followed
        {"out", "\"prefabs/out.json\" leads outside the content folder"},
        {"relout", "\"prefabs/relout.json\" leads outside the content folder"},
        {"outdir/secret", "\"prefabs/outdir/secret.json\" leads outside the content folder"},
        {"dangling", "\"prefabs/dangling.json\" leads nowhere"},
        {"fifo", "\"prefabs/fifo.json\" is not a regular file"},
        {"folder", "\"prefabs/folder.json\" is not a regular file"},
        {"big", "\"prefabs/big.json\" is larger than 16384 KiB"},
        {"missing", "no prefab named \"missing\""},
    };
    for (const auto& c : cases) {
        Write(root / "scenes/s.json",
              std::string(R"({"objects": [{"prefab": ")") + c.prefab + "\"}]}");
        auto t0 = std::chrono::steady_clock::now();
        auto built = BuildScene("scenes/s.json");
        EXPECT_LT(SecondsSince(t0), 2.0) << c.prefab;
        std::string report = built.problems.Report();
        // Checked for every case before its outcome, so neither a success nor a refusal may show
        // the outside text.
        EXPECT_EQ(report.find("the outside file's own text"), std::string::npos) << report;
        if (!*c.problem) {
            EXPECT_TRUE(built.Ok()) << c.prefab << ": " << report;
            continue;
        }
        ASSERT_EQ(built.problems.Size(), 1u) << c.prefab << ": " << report;
        // rfind from position 0 is a prefix test; the message may go on after the expected part.
        EXPECT_EQ(built.problems.List()[0].ToString().rfind(
                      std::string("scenes/s.json: /objects/0/prefab: ") + c.problem, 0),
                  0u)
            << report;
    }
}

TEST_F(HostileContent, ARefusedFileIsNotReplacedByTheBuiltInOne) {
    // A designer's folder over a second root that has the file: the designer's link out
    // is reported, not quietly swapped for the other root's copy.
    fs::path builtin = base / "builtin";
    Write(builtin / "scenes/s.json", R"({"objects": []})");
    Write(base / "outside/s.json", R"({"objects": []})");
    fs::create_directories(root / "scenes");
    fs::create_symlink(base / "outside/s.json", root / "scenes/s.json");
    ASSERT_EQ(::mkfifo((root / "build_list.json").c_str(), 0600), 0);
    eng::WorldConfig c;
    // The designer's folder comes first and so takes precedence over the second root.
    c.contentRoots = {root.string(), builtin.string()};
    // Set directly, since Make knows only one root; BuildScene then finds a world and keeps it.
    world = std::make_unique<eng::World>(c);
    auto built = BuildScene("scenes/s.json");
    ASSERT_EQ(built.problems.Size(), 1u);
    EXPECT_EQ(built.problems.List()[0].ToString(),
              "scenes/s.json: /: \"scenes/s.json\" leads outside the content folder");
    eng::Problems problems;
    EXPECT_FALSE(world->Scenes().LoadBuildList(problems));
    // The whole report is compared, so a second problem would fail the test as well.
    EXPECT_EQ(problems.Report(), "build_list.json: /: \"build_list.json\" is not a regular file\n");
}

}  // namespace
