// Fuzzes the scene and prefab builder: any bytes are either refused with problems or
// built, within the builder's limits, without a crash, a hang or a leak. Each input is
// built as a scene and as a prefab, over the built-in content (so it may name the stock
// prefabs and components).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "game/game_types.hpp"

namespace {

eng::World& FuzzWorld() {
    static eng::World* world = [] {
        eng::Log::SetStderrLevel(eng::LogLevel::Error);
        Game::RegisterTypes();
        auto* w = new eng::World(eng::WorldConfig{});
        Game::AddSceneValidators(*w);
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::World& world = FuzzWorld();
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::Problems problems;
    auto doc = eng::ParseJson(text, "fuzz.json", problems);
    if (!doc) return 0;
    {
        eng::BuildResult built = eng::BuildSceneDocument(world, *doc, "fuzz.json");
        if (built.objects.size() > eng::MAX_OBJECTS_PER_BUILD) __builtin_trap();
        (void)built.problems.Report();
        for (const auto& o : built.objects) (void)built.PathOf(*o);
    }
    if (doc->is_object() && !doc->contains("objects")) {
        eng::PrefabAsset asset;
        asset.name = "fuzz";
        asset.file = "prefabs/fuzz.json";
        asset.root = *doc;
        eng::BuildResult built = eng::BuildPrefab(world, asset);
        if (built.objects.size() > eng::MAX_OBJECTS_PER_BUILD) __builtin_trap();
    }
    return 0;
}
