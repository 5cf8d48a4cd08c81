// Fuzzes the scene and prefab builder: any bytes are either refused with problems or
// built, within the builder's limits, without a crash, a hang or a leak. Each input is
// built as a scene and as a prefab. The world reads prefabs from fuzz/content, whose
// components are the two below: between them they hold a field of every kind the file
// format has, so mutations reach every value reader, references and prefab names
// included, without building the game.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/transform.hpp"

namespace fuzz {

enum class Kind { Small, Large, Odd };

struct Step {
    float at = 0;
    std::vector<int> values;
    eng::Ref<eng::SceneObject> target;
    static void Reflect(eng::TypeBuilder<Step>& t) {
        t.Field("at", &Step::at).Field("values", &Step::values).Field("target", &Step::target);
    }
};

class Tag : public eng::Component {
public:
    std::string note;
    static void Reflect(eng::TypeBuilder<Tag>& t) { t.Field("note", &Tag::note); }
};

class Box : public eng::Component {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    glm::vec2 size{0.0f};
    glm::vec3 offset{0.0f};
    glm::vec4 colour{1.0f};
    glm::quat turn{1, 0, 0, 0};
    Kind kind = Kind::Small;
    std::vector<float> weights;
    std::vector<Step> steps;
    eng::Ref<eng::SceneObject> other;
    eng::Ref<eng::Transform> anchor;
    eng::Ref<Box> buddy;
    eng::Ref<Tag> tag;
    eng::PrefabRef<Box> spawn;
    void Ping() { ++count; }

    static void Reflect(eng::TypeBuilder<Box>& t) {
        t.Field("flag", &Box::flag).Field("count", &Box::count).Field("speed", &Box::speed);
        t.Field("label", &Box::label).Field("size", &Box::size).Field("offset", &Box::offset);
        t.Field("colour", &Box::colour).Field("turn", &Box::turn).Field("kind", &Box::kind);
        t.Field("weights", &Box::weights).Field("steps", &Box::steps);
        t.Field("other", &Box::other).Field("anchor", &Box::anchor).Field("buddy", &Box::buddy);
        t.Field("tag", &Box::tag).Field("spawn", &Box::spawn).Method("Ping", &Box::Ping);
    }
};

}  // namespace fuzz

ENG_ENUM_NAMES(fuzz::Kind, "Small", "Large", "Odd");

namespace {

eng::World& FuzzWorld() {
    static eng::World* world = [] {
        eng::Log::SetStderrLevel(eng::LogLevel::Error);
        auto& r = eng::TypeRegistry::Global();
        r.RegisterComponent<fuzz::Box>("Fuzz.Box");
        r.RegisterComponent<fuzz::Tag>("Fuzz.Tag");
        eng::WorldConfig config;
        config.contentRoots = {ERADASH_FUZZ_CONTENT};
        return new eng::World(config);
    }();
    return *world;
}

void CheckBuilt(const eng::BuildResult& built) {
    if (built.objects.size() > eng::MAX_OBJECTS_PER_BUILD) __builtin_trap();
    (void)built.problems.Report();
    for (const auto& o : built.objects) (void)built.PathOf(*o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::World& world = FuzzWorld();
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::Problems problems;
    auto doc = eng::ParseJson(text, "fuzz.json", problems);
    if (!doc) {
        if (problems.Empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    {
        eng::BuildResult built = eng::BuildSceneDocument(world, *doc, "fuzz.json");
        CheckBuilt(built);
        if (built.Ok()) {
            // A clean build goes into the world as play would, and out again.
            for (eng::SceneObject* root : world.Commit(std::move(built), nullptr, nullptr))
                world.Destroy(root);
            world.Frame(1.0f / 60.0f);
            if (!world.Objects().empty()) __builtin_trap();
        }
    }
    if (doc->is_object() && !doc->contains("objects")) {
        eng::PrefabAsset asset;
        asset.name = "fuzz";
        asset.file = "prefabs/fuzz.json";
        asset.root = *doc;
        CheckBuilt(eng::BuildPrefab(world, asset));
    }
    return 0;
}
