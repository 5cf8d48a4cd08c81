/*
 * Turns scene files into the active scene, replacing the one before. The immediate, the per-frame
 * and the stepped load share one path: a name becomes a build list index, the file is built and
 * run through the validators, and a build with problems gives way to the first other scene without
 * any. Only then are the old objects destroyed and the new ones created, so a load that finds no
 * usable scene leaves the old scene active. onSceneActivated comes last, after the creation. State
 * between frames sits in pending_, state between steps in the stepped members.
 */
#include "engine/scene/scene_manager.hpp"

#include <unordered_map>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"

namespace eng {

// Defined here because the unique_ptr to BuildResult needs the complete type, which the header
// only forward-declares.
AsyncOperation::AsyncOperation() = default;
AsyncOperation::~AsyncOperation() = default;

float AsyncOperation::Progress() {
    if (progress_ >= 0.9f && !done_) polledReady_ = true;
    return progress_;
}

// Placeholder scenes keep both scene pointers non-null before the first load. "(none)" takes
// handle 2, so the first loaded scene gets 3.
SceneManager::SceneManager(World& world) : world_(world) {
    persistent_ = std::make_unique<Scene>();
    persistent_->name = "(persistent)";
    persistent_->handle = 1;
    active_ = std::make_unique<Scene>();
    active_->name = "(none)";
    active_->handle = nextHandle_++;
}

SceneManager::~SceneManager() = default;

// "scenes/Level 1.json" gives "Level 1". Only the last extension goes ("a.b.json" gives "a.b"),
// and a name whose only dot comes first is kept whole.
std::string SceneManager::NameFromPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// Gathers the problems of all entries before giving up, and replaces buildList_ only when there
// are none. `problems` must come in empty, as an older entry in it also makes this fail.
bool SceneManager::LoadBuildList(Problems& problems) {
    const std::string file = "build_list.json";
    std::string refused;
    auto text = world_.content.Read(file, refused);
    if (!text) {
        problems.Add(file, "", refused.empty() ? "file not found" : refused);
        return false;
    }
    auto doc = ParseJson(*text, file, problems);
    if (!doc) return false;
    if (!doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) {
        problems.Add(file, "/scenes", "the build list needs a list \"scenes\" of scene files");
        return false;
    }
    std::vector<std::string> scenes;
    std::unordered_map<std::string, size_t> firstOfName;
    const Json& list = (*doc)["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        std::string path = "/scenes/" + std::to_string(i);
        if (!list[i].is_string()) {
            problems.Add(file, path, "expected a scene file name, got " + JsonKindName(list[i]));
            continue;
        }
        std::string rel = list[i].get<std::string>();
        if (!ContentStore::IsSafeRelative(rel)) {
            problems.Add(file, path, "\"" + rel + "\" is not a path inside the content folder");
            continue;
        }
        // One look-up per entry: a list of thousands of copies is reported once per copy.
        auto [first, fresh] = firstOfName.emplace(NameFromPath(rel), i);
        // Folders don't tell scenes apart: "a/Cave.json" and "b/Cave.json" clash, since
        // IndexOfName could only ever find the first.
        if (!fresh)
            problems.Add(file, path,
                         "two scenes are named \"" + first->first + "\" (the other is /scenes/" +
                             std::to_string(first->second) + ")");
        scenes.push_back(rel);
    }
    if (scenes.empty() && problems.Empty())
        problems.Add(file, "/scenes", "the build list is empty");
    if (!problems.Empty()) return false;
    buildList_ = std::move(scenes);
    return true;
}

void SceneManager::SetBuildList(std::vector<std::string> scenePaths) {
    buildList_ = std::move(scenePaths);
}

std::optional<int> SceneManager::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (NameFromPath(buildList_[i]) == name) return static_cast<int>(i);
    return std::nullopt;
}

// Validators may rely on a build that had no problems of its own. Once started they all run, even
// after one has added a problem.
void SceneManager::Check(BuildResult& built) {
    if (built.Ok())
        for (auto& v : validators_) v(built, built.problems);
}

std::unique_ptr<BuildResult> SceneManager::BuildIndex(int index, Problems& problems) {
    auto built = std::make_unique<BuildResult>(BuildSceneFile(world_, ScenePathAt(index)));
    Check(*built);
    problems = built->problems;
    return built;
}

Problems SceneManager::Validate(int index) {
    Problems problems;
    BuildIndex(index, problems);
    return problems;
}

std::unique_ptr<BuildResult> SceneManager::BuildValidated(int index, int& usedIndex) {
    Problems problems;
    return OrFallback(BuildIndex(index, problems), index, usedIndex);
}

// `built` must not be null. With three scenes and index 1 failing, 0 is tried, then 2. The reports
// add up, so the exit message covers each scene tried; `usedIndex` is left alone when null is
// returned.
std::unique_ptr<BuildResult> SceneManager::OrFallback(std::unique_ptr<BuildResult> built, int index,
                                                      int& usedIndex) {
    if (built->Ok()) {
        usedIndex = index;
        return built;
    }
    std::string report = built->problems.Report();
    Log::Error("Scene \"" + NameFromPath(ScenePathAt(index)) + "\" cannot be loaded:\n" + report);
    for (int i = 0; i < SceneCount(); ++i) {
        if (i == index) continue;
        Problems p;
        auto fallback = BuildIndex(i, p);
        if (fallback->Ok()) {
            Log::Warning("Loading \"" + NameFromPath(ScenePathAt(i)) + "\" instead.");
            usedIndex = i;
            return fallback;
        }
        report += p.Report();
    }
    world_.RequestExit(1, "No scene of the build list can be loaded:\n" + report);
    return nullptr;
}

// Only records the request; Process does the work from the next frame on. An operation that is
// replaced is no longer advanced, so its IsDone stays false.
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    auto index = IndexOfName(name);
    if (!index) {
        Log::Error("Scene \"" + std::string(name) + "\" is not in the build list; not loading it.");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    op->sceneName_ = std::string(name);
    op->buildIndex_ = *index;
    op->startFrame_ = world_.time.frameCount;
    pending_ = op;  // a newer load replaces one not yet activated
    return op;
}

bool SceneManager::LoadSceneNow(std::string_view name) {
    auto index = IndexOfName(name);
    if (!index) {
        Log::Error("Scene \"" + std::string(name) + "\" is not in the build list; not loading it.");
        return false;
    }
    int used = -1;
    auto built = BuildValidated(*index, used);
    if (!built) return false;
    Activate(std::move(built), used);
    return true;
}

bool SceneManager::BeginLoadInSteps(std::string_view name, bool createInSteps) {
    if (steppedActivating_) {
        // A scene half made is finished first: its objects are the world's already.
        bool ok = false;
        StepActivation([] { return true; }, ok);
    }
    auto index = IndexOfName(name);
    if (!index) {
        Log::Error("Scene \"" + std::string(name) + "\" is not in the build list; not loading it.");
        // Drops an earlier stepped load too, so a StepLoad after this returns true at once with
        // `ok` false.
        stepped_.reset();
        steppedBuilt_.reset();
        return false;
    }
    stepped_ = std::make_unique<SceneBuild>(world_, ScenePathAt(*index));
    steppedBuilt_.reset();
    steppedIndex_ = *index;
    createInSteps_ = createInSteps;
    return true;
}

// Resumes where the last call stopped, judging by which stepped members are set: build, checks,
// fallback, then activation.
bool SceneManager::StepLoad(const std::function<bool()>& more, bool& ok) {
    ok = false;
    // Must come before the stepped_ test: stepped_ is already empty during creation, and the load
    // would be taken for finished.
    if (steppedActivating_) return StepActivation(more, ok);
    if (!stepped_) return true;
    if (!steppedBuilt_) {
        if (!stepped_->Step(more)) return false;
        steppedBuilt_ = std::make_unique<BuildResult>(stepped_->Take());
        // Check's work: every check of a build that has no problem yet.
        steppedChecked_ = steppedBuilt_->Ok() ? 0 : validators_.size();
        steppedChecksDone_ = false;
    }
    if (!steppedChecksDone_) {
        // The game's checks of a big scene take a while too: each is a piece of its own,
        // and they end a step.
        while (steppedChecked_ < validators_.size()) {
            // The index moves on before the pause, so the next step starts with the next
            // validator.
            validators_[steppedChecked_++](*steppedBuilt_, steppedBuilt_->problems);
            if (steppedChecked_ < validators_.size() && !more()) return false;
        }
        // Set before asking `more`, so that the next call passes this block instead of asking
        // again; a `more` that always refuses would otherwise hold the load here forever.
        steppedChecksDone_ = true;
        if (!more()) return false;
    }
    stepped_.reset();
    int used = -1;
    // Fallback scenes are built whole within this step, without asking `more`.
    auto built = OrFallback(std::move(steppedBuilt_), steppedIndex_, used);
    if (!built) return true;
    if (!createInSteps_) {
        Activate(std::move(built), used);
        ok = true;
        return true;
    }
    // The objects' creation is the longest piece of a big scene: an object or more a step,
    // in file order, and the scene counts as activated once the last is made.
    BeginActivation(used);
    if (!steppedCreates_) steppedCreates_ = std::make_unique<PendingCreates>();
    world_.BeginCommit(std::move(*built), active_.get(), *steppedCreates_);
    steppedActivating_ = true;
    return StepActivation(more, ok);
}

bool SceneManager::StepActivation(const std::function<bool()>& more, bool& ok) {
    if (!world_.CreateSome(*steppedCreates_, more)) return false;
    // Cleared before the event, so that a handler calling BeginLoadInSteps doesn't finish the same
    // activation a second time.
    steppedActivating_ = false;
    onSceneActivated.Raise(active_.get());
    ok = true;
    return true;
}

// Does at most one stage per call. A load requested in frame 10 is built in frame 11; it activates
// in frame 12 if Progress was read at 0.9 in between, otherwise in frame 13.
void SceneManager::Process() {
    if (!pending_) return;
    auto op = pending_;
    if (op->progress_ < 0.9f) {
        if (op->startFrame_ >= world_.time.frameCount) return;
        int used = -1;
        op->built_ = BuildValidated(op->buildIndex_, used);
        if (!op->built_) {
            // The operation ends as done although nothing was activated, so that code waiting on
            // it doesn't hang; OrFallback has already asked the world to exit.
            pending_.reset();
            op->done_ = true;
            op->progress_ = 1;
            return;
        }
        // From here on the index may be the fallback's, while SceneName still gives the requested
        // name.
        op->buildIndex_ = used;
        op->progress_ = 0.9f;
        op->readyFrame_ = world_.time.frameCount;
        return;
    }
    if (!op->polledReady_ && op->readyFrame_ + 1 >= world_.time.frameCount) return;
    // Cleared before Activate, so that a load requested by an onSceneActivated handler isn't
    // wiped. Such a handler still sees this operation as not done.
    pending_.reset();
    Activate(std::move(op->built_), op->buildIndex_);
    op->progress_ = 1;
    op->done_ = true;
}

void SceneManager::Activate(std::unique_ptr<BuildResult> built, int index) {
    BeginActivation(index);
    world_.Commit(std::move(*built), active_.get(), nullptr);
    onSceneActivated.Raise(active_.get());
}

void SceneManager::BeginActivation(int index) {
    // Everything that is not under a persistent root goes with the old scene.
    std::vector<SceneObject*> doomed;
    for (auto& o : world_.Objects())
        if (o->IsAlive() && !o->GetTransform().Parent() && o->GetScene() != persistent_.get())
            doomed.push_back(o.get());
    // Destroyed after the search, so the walk over the world's objects is not disturbed. The old
    // Scene is released only afterwards, as the objects may still point to it; pointers taken from
    // ActiveScene end here.
    for (SceneObject* o : doomed) world_.DestroyImmediate(o);
    active_ = std::make_unique<Scene>();
    active_->path = ScenePathAt(index);
    active_->name = NameFromPath(active_->path);
    active_->buildIndex = index;
    // Reloading the same scene gives a new handle too, so handles tell loads apart, not files.
    active_->handle = nextHandle_++;
    Trace::Emit("scene", {{"scene", active_->name}});
}

}  // namespace eng
