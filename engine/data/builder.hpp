// Builds scene objects from the JSON scene and prefab format (see docs/levels.md):
//
//   {"objects": [
//      {"name": "Player", "id": "player", "tag": "Player", "active": true,
//       "transform": {"position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]},
//       "components": {"Player": {"moveSpeed": 5, "headTransform": "#player/Head"}},
//       "children": [ ... ]},
//      {"prefab": "coin", "id": "coin1", "transform": {"position": [1, 0, 20]},
//       "override": {"Rotatable": {}}, "childOverrides": {"Mesh": {"active": false}}}
//   ]}
//
// Building never touches the running game: the objects are made, their fields read and
// their references resolved off to the side. Only a build without problems is committed
// to the world (World::Commit), which is when OnCreate runs.
//
// A build takes only so much, whatever the file: objects nested at most MAX_OBJECT_DEPTH
// deep, at most MAX_OBJECTS_PER_BUILD objects once prefabs are expanded, and prefabs
// inside prefabs at most MAX_PREFAB_DEPTH deep. Past a limit the build stops adding
// objects there and reports one problem; the limits are listed in docs/levels.md.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/data/problems.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

class World;
struct PrefabAsset;

constexpr int MAX_OBJECT_DEPTH = 64;
constexpr size_t MAX_OBJECTS_PER_BUILD = 50000;
constexpr int MAX_PREFAB_DEPTH = 16;

struct BuildResult {
    std::string file;
    std::vector<std::unique_ptr<SceneObject>> objects;  // every object, parents before children
    std::vector<SceneObject*> roots;
    Problems problems;

    bool Ok() const { return problems.Empty(); }
    // Where a built object sits in its file, for problems: /objects/i/children/j/...
    std::string PathOf(const SceneObject& o) const;
    template <class T>
    std::vector<T*> ComponentsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects)
            for (auto& c : o->Components())
                if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
        return out;
    }
};

// Parses and builds a scene file of the content store ("scenes/Level 1.json").
BuildResult BuildSceneFile(World& world, const std::string& relPath);
// Builds a parsed scene document; `file` names it in problems.
BuildResult BuildSceneDocument(World& world, const Json& doc, const std::string& file);
// A scene file built a root object at a time, so that a big scene can be built across
// several browser tasks at start-up; the result is BuildSceneFile's.
class SceneBuild {
public:
    SceneBuild(World& world, std::string relPath);
    SceneBuild(World& world, const Json& doc, std::string file);  // `doc` must outlive it
    ~SceneBuild();
    // Reads and parses the file first (a step of its own), then builds root objects until
    // `more` says to stop; true once the build is over, with or without problems.
    bool Step(const std::function<bool()>& more);
    // The build, once Step has said it is over.
    BuildResult Take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Builds one instance of a prefab.
BuildResult BuildPrefab(World& world, const PrefabAsset& prefab);

// Parses JSON text; on a syntax error returns nothing and adds the problem.
std::optional<Json> ParseJson(const std::string& text, const std::string& file, Problems& problems);

}  // namespace eng
