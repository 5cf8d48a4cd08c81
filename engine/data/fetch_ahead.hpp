// Fetching ahead: the prefabs and assets a scene's root object will load, loaded into
// their caches before it is built, a piece at a time, so that a start-up split into short
// steps does not hold a whole animation file's or a level's sounds' parse in the step
// that builds the object. The build then finds everything in the caches, with the same
// results and the same problems (a failed load is cached with its error too).
//
// The walk follows the build: prefab contents, then an instance's overrides, children
// and child overrides; components and fields in file order. The assets are loaded in
// the order the build would load them, which is the order the desktop's worker makes
// the sounds in.
#pragma once
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/data/registry.hpp"

namespace eng {

class World;
struct PrefabAsset;

class FetchAhead {
public:
    explicit FetchAhead(World& world) : world_(world) {}
    // Queues what the root object `root` (which must outlive the fetch) will load.
    void Queue(const Json& root);
    // Does one piece of loading: a prefab read and parsed, or a piece of an asset's
    // load; false once nothing is left. What was already fetched in this walk (or by the
    // same name before) is not fetched again.
    bool Step();

private:
    struct Task {
        enum class Kind { Object, InstanceRest, Prefab, Asset } kind;
        const Json* json = nullptr;
        std::shared_ptr<const PrefabAsset> owner;  // keeps a prefab's JSON alive
        int objectDepth = 0;
        int prefabDepth = 0;
        std::string prefab;
        AssetFetch fetch;
        std::unique_ptr<AssetLoadSteps> steps;  // once begun
    };
    void Expand(Task& t, std::vector<Task>& out);
    void Components(const Json& j, std::vector<Task>& out);

    World& world_;
    std::deque<Task> tasks_;
    std::set<std::string> fetched_;  // AssetFetch keys
    std::set<std::string> walked_;   // prefabs whose contents are queued
};

}  // namespace eng
