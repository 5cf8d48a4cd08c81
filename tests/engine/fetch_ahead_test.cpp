// A scene built in steps loads what each root object names in steps of its own before
// the step that builds it: prefabs, assets named by fields, by lists of them and by
// records holding lists, each once, in the order the build itself would load them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/data/asset_ref.hpp"
#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"

namespace fs = std::filesystem;

namespace {

// An asset whose loads are written down.
struct Noted {
    std::string name;
    static std::vector<std::string>& Loads() {
        static std::vector<std::string> loads;
        return loads;
    }
    static std::map<std::string, std::shared_ptr<const Noted>>& Cache() {
        static std::map<std::string, std::shared_ptr<const Noted>> cache;
        return cache;
    }
    static std::shared_ptr<const Noted> LoadAsset(eng::World&, const std::string& name,
                                                  std::string&) {
        auto& slot = Cache()[name];
        if (!slot) {
            Loads().push_back(name);
            slot = std::make_shared<Noted>(Noted{name});
        }
        return slot;
    }
};

struct NotedGroup {
    std::vector<eng::AssetRef<Noted>> items;
    static void Reflect(eng::TypeBuilder<NotedGroup>& t) { t.Field("items", &NotedGroup::items); }
};

class NotedUser : public eng::Component {
public:
    eng::AssetRef<Noted> one;
    std::vector<eng::AssetRef<Noted>> many;
    NotedGroup group;
    int count = 0;
    static void Reflect(eng::TypeBuilder<NotedUser>& t) {
        t.Field("one", &NotedUser::one)
            .Field("many", &NotedUser::many)
            .Field("group", &NotedUser::group)
            .Field("count", &NotedUser::count);
    }
};

class FetchAheadScene : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = eng::TypeRegistry::Global();
        if (!r.Find<NotedUser>()) r.RegisterComponent<NotedUser>("FetchTest.NotedUser");
        Noted::Loads().clear();
        Noted::Cache().clear();
        root = fs::path(::testing::TempDir()) / ("fetch_ahead-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prefabs");
        config.contentRoots = {root.string()};
    }
    void TearDown() override { fs::remove_all(root); }
    void Prefab(const std::string& name, const std::string& text) {
        std::ofstream(root / "prefabs" / (name + ".json")) << text;
    }
    fs::path root;
    eng::WorldConfig config;
};

TEST_F(FetchAheadScene, EachLoadIsAStepBeforeTheRootThatNamesItInTheBuildsOrder) {
    Prefab("kit", R"({"name": "Kit",
        "components": {"NotedUser": {"count": 1, "many": ["k1", "k2"], "group": {"items": ["k3"]}}},
        "children": [{"name": "Part", "components": {"NotedUser": {"one": "k1"}}},
                     {"prefab": "inner"}]})");
    Prefab("inner", R"({"name": "Inner", "components": {"NotedUser": {"one": "i1"}}})");
    const eng::Json scene = eng::Json::parse(R"({"objects": [
        {"prefab": "kit", "override": {"NotedUser": {"one": "o1"}},
         "children": [{"name": "Extra", "components": {"NotedUser": {"one": "c1"}}}],
         "childOverrides": {"Part": {"override": {"NotedUser": {"one": "co1"}}}}},
        {"name": "Plain", "components": {"NotedUser": {"one": "r1", "many": ["o1", 7, "r2"]},
                                         "NoSuchType": {"one": "never"}}},
        {"prefab": "kit"}]})");
    eng::World world(config);
    eng::SceneBuild build(world, scene, "scenes/Test.json");
    // What each step loaded ("-": none of these assets; a prefab read, or a root built).
    const std::vector<std::string> STEPS = {
        "-",  "k1", "k2", "k3", "-", "i1", "o1", "c1", "co1", "-",  // kit, inner, the first root
        "r1", "r2", "-",                                            // the plain one
        "-",  // the kit again: everything is fetched already
    };
    std::vector<std::string> seen;
    bool done = false;
    for (int i = 0; i < 50 && !done; ++i) {
        const size_t before = Noted::Loads().size();
        done = build.Step([] { return false; });
        std::string step;
        for (size_t l = before; l < Noted::Loads().size(); ++l) step += Noted::Loads()[l];
        seen.push_back(step.empty() ? "-" : step);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(seen, STEPS);
    eng::BuildResult built = build.Take();
    // Values that name nothing are still the build's to report, as they were.
    EXPECT_EQ(built.problems.Report(),
              "scenes/Test.json: /objects/1/components/NotedUser/many/1: expected an asset name, "
              "got a number\n"
              "scenes/Test.json: /objects/1/components/NoSuchType: unknown component type "
              "\"NoSuchType\"\n");
    // Each asset loaded once; the build found them all in the cache.
    EXPECT_EQ(Noted::Loads(),
              (std::vector<std::string>{"k1", "k2", "k3", "i1", "o1", "c1", "co1", "r1", "r2"}));
    ASSERT_EQ(built.roots.size(), 3u);
    auto* user = built.roots[1]->GetComponent<NotedUser>();
    ASSERT_TRUE(user && user->one && user->many.size() == 3u);
    EXPECT_EQ(user->many[2].Get(), Noted::Cache()["r2"].get());
}

}  // namespace
