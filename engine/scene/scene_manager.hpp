// Scenes and the build list. A scene is a JSON file of content/; the build list
// (content/build_list.json) names the scenes that the game may load, in order, and a
// scene is addressed by its file name without extension ("Level 1").
//
// LoadSceneAsync(name) replaces every loaded scene (persistent objects survive):
//   - the frame after the call, the file is read, built and validated: progress 0.9,
//     "loaded, not activated";
//   - in a later frame, after the progress has been read at 0.9 at least once (or a
//     whole frame has gone by), the old scene's objects are destroyed and the new ones
//     created in file order: progress 1, done.
// A scene that fails validation is reported and the first scene of the build list that
// validates is loaded in its place; when none does, the world is asked to exit.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/problems.hpp"
#include "engine/event/event.hpp"

namespace eng {

class World;
struct BuildResult;
struct PendingCreates;
class SceneBuild;

struct Scene {
    std::string name;
    std::string path;
    int buildIndex = -1;
    int handle = 0;
};

class AsyncOperation {
public:
    AsyncOperation();
    ~AsyncOperation();
    // Reading the progress at 0.9 lets the load activate in a later frame.
    float Progress();
    bool IsDone() const { return done_; }
    const std::string& SceneName() const { return sceneName_; }

private:
    friend class SceneManager;
    float progress_ = 0;
    bool done_ = false;
    bool polledReady_ = false;
    uint64_t startFrame_ = 0;
    uint64_t readyFrame_ = 0;
    std::string sceneName_;
    int buildIndex_ = -1;
    std::unique_ptr<BuildResult> built_;
};

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    // Reads build_list.json from the content store; false with problems when it is broken.
    bool LoadBuildList(Problems& problems);
    void SetBuildList(std::vector<std::string> scenePaths);
    int SceneCount() const { return static_cast<int>(buildList_.size()); }
    const std::string& ScenePathAt(int index) const {
        return buildList_.at(static_cast<size_t>(index));
    }
    static std::string NameFromPath(const std::string& path);
    std::optional<int> IndexOfName(std::string_view name) const;

    Scene* ActiveScene() { return active_.get(); }
    Scene* PersistentScene() { return persistent_.get(); }

    // Nothing (and an error in the log) when `name` is not a scene of the build list.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    // Loads at once (start-up and tests), with the same validation and fallback.
    bool LoadSceneNow(std::string_view name);
    // LoadSceneNow in steps, for a start-up that must not hold a page for long: Begin
    // checks the name (false, as LoadSceneNow, when it is not in the build list); each
    // StepLoad builds on until `more` says to stop, and returns true once the load is
    // over, with `ok` what LoadSceneNow would have returned. With `createInSteps` the
    // objects' OnCreate are spread over the last steps too, in the same order: only for a
    // caller that runs nothing of the world between two steps (no frame, no event), as
    // the scene is half made until the load is over.
    bool BeginLoadInSteps(std::string_view name, bool createInSteps = false);
    bool StepLoad(const std::function<bool()>& more, bool& ok);
    bool Loading() const { return static_cast<bool>(pending_); }

    // Checks scene data beyond the file format (the game's own preconditions).
    using Validator = std::function<void(const BuildResult&, Problems&)>;
    void AddValidator(Validator v) { validators_.push_back(std::move(v)); }
    // Builds the scene at `index` without activating it; returns its problems.
    Problems Validate(int index);

    // Frame step 2.
    void Process();

    Event<Scene*> onSceneActivated;

private:
    std::unique_ptr<BuildResult> BuildValidated(int index, int& usedIndex);
    std::unique_ptr<BuildResult> BuildIndex(int index, Problems& problems);
    void Check(BuildResult& built);
    // `built` when it has no problems, else the first scene of the build list that builds.
    std::unique_ptr<BuildResult> OrFallback(std::unique_ptr<BuildResult> built, int index,
                                            int& usedIndex);
    void Activate(std::unique_ptr<BuildResult> built, int index);
    // StepLoad's last piece: the next objects of the scene created.
    bool StepActivation(const std::function<bool()>& more, bool& ok);
    // Activate's first half: the old scene's objects destroyed, the new scene made active.
    void BeginActivation(int index);

    World& world_;
    std::vector<std::string> buildList_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::shared_ptr<AsyncOperation> pending_;
    std::unique_ptr<SceneBuild> stepped_;        // a load in steps under way
    std::unique_ptr<BuildResult> steppedBuilt_;  // its build, checked, to activate
    int steppedIndex_ = -1;
    size_t steppedChecked_ = 0;  // the checks run on it so far
    bool steppedChecksDone_ = false;
    bool createInSteps_ = false;
    bool steppedActivating_ = false;  // its objects are being created
    std::unique_ptr<PendingCreates> steppedCreates_;
    std::vector<Validator> validators_;
    int nextHandle_ = 2;
};

}  // namespace eng
