/*
 * Keeps a running world on numbered private copies of an edited folder and swaps in a new copy
 * once it validates. Start makes copy 0, points the content roots at it and hooks Tick into the
 * Input phase. Tick collects changed paths in changed_ and calls Settle after a quiet spell.
 * Settle copies and validates, then either shows the problems and leaves current_ alone, or moves
 * current_ and the roots to the new copy and, if the level in play may be affected, sets
 * reloadPending_. A later Tick starts that reload, and ReportReloaded traces the result when a
 * different scene is active.
 */
#include "game/tools/live_reload.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/data/builder.hpp"
#include "engine/data/codec.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/ui/ui.hpp"
#include "engine/watch/folder_watcher.hpp"
#include "game/core/game_manager.hpp"
#include "game/tools/validate.hpp"

namespace Game {
namespace fs = std::filesystem;

namespace {

// Counts problems, not rows of text: a long problem is wrapped and may take several rows of the
// panel.
constexpr size_t PANEL_LINES = 4;
constexpr double SCAN_EVERY = 0.2;  // seconds between scans when the kernel cannot tell
constexpr size_t PANEL_COLUMNS = 58;

// Files an editor writes beside the real ones (swap files, backups, probes).
bool EditorLitter(const std::string& rel) {
    // Looks at the last path component alone. The empty test has to come first, because back() on
    // an empty string is undefined.
    const std::string name = fs::path(rel).filename().string();
    if (name.empty() || name[0] == '.' || name.back() == '~') return true;
    const std::string ext = fs::path(rel).extension().string();
    return ext == ".swp" || ext == ".swx" || ext == ".tmp" || name == "4913";
}

// The files the game reads: the build list and the JSON of scenes, prefabs, data assets,
// animation controllers and sounds.
bool GameFile(const std::string& rel) {
    // Litter is sorted out before the folder test, since a name such as "scenes/.#a.json" would
    // pass as a scene file below.
    if (EditorLitter(rel)) return false;
    if (rel == "build_list.json") return true;
    if (fs::path(rel).extension() != ".json") return false;
    // rfind with position 0 is a prefix test, so the path must be relative to the watched folder.
    // The slash in each prefix keeps "scenes_old/a.json" from counting as a scene.
    for (const char* dir : {"scenes/", "prefabs/", "resources/", "anim/", "audio/"})
        if (rel.rfind(dir, 0) == 0) return true;
    return false;
}

// Adds a plain "s" unless n is 1, so 0 gives "0 problems"; it suits only words with a regular
// plural.
std::string Plural(size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Breaks a line into pieces of at most `columns` characters, at a space where it can;
// the pieces after the first are indented.
void Wrap(std::string rest, size_t columns, std::vector<std::string>& out) {
    // The indent counts towards the width, so `columns` must be greater than 2; otherwise the
    // unsigned width of the later pieces would reach zero or wrap around.
    const std::string indent = "  ";
    for (bool first = true;; first = false) {
        const std::string lead = first ? "" : indent;
        const size_t width = columns - lead.size();
        if (rest.size() <= width) {
            out.push_back(lead + rest);
            return;
        }
        // The search starts at index `width`, not one before it: a space there still leaves a
        // piece of exactly `width` characters.
        size_t cut = rest.rfind(' ', width);
        // A space in the first half is passed over, as it would leave a very short piece. With
        // width 10, "ab cdefghijkl" has its space at 2, below 5, so it is cut at 10 into "ab
        // cdefghi" and an indented "jkl".
        if (cut == std::string::npos || cut < width / 2) cut = width;
        out.push_back(lead + rest.substr(0, cut));
        // The space at the cut is dropped; a cut inside a word keeps its character for the next
        // piece.
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
}

// Show parses this and finds the Text component by type, so the tree should hold one Text and one
// root object. The text itself is left out here and set on each showing.
const char* PANEL_DOC = R"({"objects": [
  {"name": "LiveReloadProblems", "components": {"Canvas": {"sortOrder": 1000}, "RectTransform": {}},
   "children": [
    {"name": "Backdrop", "components": {
      "RectTransform": {"anchorMin": [0, 0.76], "anchorMax": [1, 0.97], "sizeDelta": [-40, 0]},
      "Image": {"color": [0.08, 0.02, 0.02, 0.86], "raycastTarget": false}},
     "children": [
      {"name": "Report", "components": {
        "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]},
        "Text": {"color": [1, 0.86, 0.35, 1], "fontSize": 30, "alignment": "UpperLeft"}}}]}]}]})";

}  // namespace

LiveReload::LiveReload(eng::World& world) : world_(world) {}

// The hook calls Tick on this object, so it must go before the object does. base_ stays empty
// until Start has made the folder, which keeps remove_all away from an empty path, and the
// error_code form does not throw out of the destructor.
LiveReload::~LiveReload() {
    if (hook_) world_.RemovePhaseHook(hook_);
    if (!base_.empty()) {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
}

// Also false before Start, when there is no watcher yet.
bool LiveReload::Notified() const { return watcher_ && watcher_->Notified(); }

bool LiveReload::Copy(const std::string& to, std::string& error) const {
    std::error_code ec;
    // Clears the target first, because fs::copy without an overwrite option fails on files that
    // already exist.
    fs::remove_all(to, ec);
    // Links are left out: the copy holds the folder's own files and nothing it points at.
    fs::copy(options_.folder, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks,
             ec);
    if (ec) {
        error = "cannot copy " + options_.folder + " to " + to + ": " + ec.message();
        return false;
    }
    return true;
}

// Lists the snapshot ahead of the default root. Start and Settle both come through here, so the
// store is invalidated whenever the roots change.
void LiveReload::Roots(const std::string& snapshot) {
    std::vector<std::string> roots{snapshot};
    if (!options_.builtin) roots.push_back(eng::ContentStore::DefaultRoot());
    world_.content.SetRoots(std::move(roots));
    world_.content.Invalidate();
}

bool LiveReload::Start(const LiveReloadOptions& options, std::string& error) {
    options_ = options;
    // Made absolute so that a later change of working directory cannot move the watched folder;
    // the error below still quotes the path as it was given.
    options_.folder = fs::absolute(options.folder).lexically_normal().string();
    std::error_code ec;
    if (!fs::is_directory(options_.folder, ec)) {
        error = options.folder + " is not a folder";
        return false;
    }
    std::string pattern = (fs::temp_directory_path(ec) / "eradash-live-XXXXXX").string();
    // mkdtemp writes the final name over the six X's in place, hence the mutable string. A failed
    // temp path lookup is tested first, so no folder is attempted on a bad path.
    if (ec || !::mkdtemp(pattern.data())) {
        error = "cannot make a folder for the live copies under " +
                fs::temp_directory_path(ec).string();
        return false;
    }
    base_ = pattern;
    // base_ is set before the copy is tried, so the destructor also clears away a partial copy.
    // copies_ only grows, so a folder name is not used twice by this object.
    current_ = base_ + "/" + std::to_string(copies_++);
    if (!Copy(current_, error)) return false;
    Roots(current_);
    // Scans are paced here, in the world's time, so a headless run that goes faster than
    // the clock still sees every save.
    watcher_ = std::make_unique<eng::FolderWatcher>(
        options_.folder,
        options_.poll ? eng::FolderWatcher::Mode::Poll : eng::FolderWatcher::Mode::Auto,
        std::chrono::milliseconds(0));
    // Registered last: Tick dereferences watcher_ without a check.
    hook_ = world_.AddPhaseHook(eng::Phase::Input, [this] { Tick(); });
    return true;
}

void LiveReload::Tick() {
    const double now = world_.time.unscaledTime;
    // With notifications the watcher is polled on each tick, otherwise at most once per
    // SCAN_EVERY. lastScan_ starts at -1, so the first tick at time 0 already scans.
    if (watcher_->Notified() || now - lastScan_ >= SCAN_EVERY) {
        lastScan_ = now;
        for (std::string& rel : watcher_->Poll()) {
            if (!GameFile(rel)) continue;
            changed_.push_back(std::move(rel));
            lastChange_ = now;
        }
    }
    // Each relevant change restarts the wait. With quietSeconds 0.15, saves seen at 1.00 and 1.10
    // settle at the first tick from 1.25 on, as one batch.
    if (!changed_.empty() && now - lastChange_ >= options_.quietSeconds) Settle();
    // The request stays pending over as many ticks as it takes for a manager and an active scene
    // to exist with no load under way. Further good saves in that time merge into the same reload.
    if (reloadPending_) {
        auto* gm = Core::GameManager::Instance();
        const eng::Scene* active = world_.Scenes().ActiveScene();
        if (gm && active && !gm->Loading()) {
            // Taken before the reload is asked for, since ReportReloaded recognises the new scene
            // by its different handle.
            reloadingFrom_ = active->handle;
            gm->ReloadActiveLevel();
            reloadPending_ = false;
        }
    }
    if (reloadingFrom_) ReportReloaded();
}

namespace {

// The names of the objects a scene file lists, its prefab instances and their children
// among them, sorted.
std::vector<std::string> FileObjectNames(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    // Parses without exceptions; a missing or malformed file yields a discarded value and so an
    // empty list.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return names;
    // Walks the tree with its own stack of pointers into doc, which stay valid because doc is not
    // changed meanwhile.
    std::vector<const nlohmann::json*> stack{&doc};
    while (!stack.empty()) {
        const nlohmann::json* node = stack.back();
        stack.pop_back();
        for (const char* key : {"objects", "children"}) {
            auto it = node->find(key);
            if (it == node->end() || !it->is_array()) continue;
            for (const auto& o : *it) {
                if (!o.is_object()) continue;
                // An object's own name wins over its prefab's. One with neither adds no name, but
                // its children are still visited.
                if (auto n = o.find("name"); n != o.end() && n->is_string())
                    names.push_back(n->get<std::string>());
                else if (auto p = o.find("prefab"); p != o.end() && p->is_string())
                    names.push_back(p->get<std::string>());
                stack.push_back(&o);
            }
        }
    }
    // Settle feeds the lists to set_difference, which needs sorted input. Duplicates are kept on
    // purpose of that comparison.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void LiveReload::Settle() {
    std::sort(changed_.begin(), changed_.end());
    // Several polls may report the same file; unique drops only neighbours, so the sort must come
    // first.
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    std::vector<std::string> files = std::move(changed_);
    // A moved-from vector has no promised contents, so it is emptied explicitly; otherwise the
    // next tick could settle again on leftovers.
    changed_.clear();
    const auto started = std::chrono::steady_clock::now();

    // The copy is checked, not the folder itself: what passes is exactly what is played,
    // even when the editor writes again meanwhile.
    std::string error;
    const std::string next = base_ + "/" + std::to_string(copies_++);
    std::vector<std::string> problems;
    // A failed copy is treated as one more problem and takes the same path as a failed check.
    if (!Copy(next, error)) {
        problems.push_back(error);
    } else {
        ValidationReport report = ValidateContent(next);
        for (const auto& p : report.problems.List()) problems.push_back(p.ToString());
    }

    nlohmann::ordered_json names = files;
    if (!problems.empty()) {
        std::error_code ec;
        fs::remove_all(next, ec);
        // Compared before Show overwrites shown_, so saving again with the same problems does not
        // print them again. The panel and the trace event are still refreshed.
        if (problems != shown_) {
            std::fprintf(stderr, "live reload: %s in %s; still playing the last good version:\n",
                         Plural(problems.size(), "problem").c_str(), options_.folder.c_str());
            for (const auto& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
        }
        Show(problems);
        eng::Trace::Emit("reload",
                         {{"ok", false}, {"files", names}, {"problems", problems.size()}});
        return;
    }

    const eng::Scene* playing = world_.Scenes().ActiveScene();
    const std::string scene = playing ? playing->name : "";
    if (playing) {
        // What the save changed in the level in play, told once it is loaded again.
        const std::string rel = "/" + playing->path;
        // Needs both copies on disk, so it runs before the old one is removed. Repeated names
        // count by number: two "Coin" before and three after give one added "Coin".
        const auto before = FileObjectNames(current_ + rel), after = FileObjectNames(next + rel);
        constexpr size_t LISTED = 20;
        added_.clear();
        removed_.clear();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(added_));
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::back_inserter(removed_));
        if (added_.size() > LISTED) added_.resize(LISTED);
        if (removed_.size() > LISTED) removed_.resize(LISTED);
    }
    const std::string old = current_;
    current_ = next;
    // The roots move to the new copy before the old one is deleted, so the store is not left
    // pointing at a removed folder.
    Roots(current_);
    std::error_code ec;
    fs::remove_all(old, ec);
    // Read before Show({}) empties shown_.
    const bool wasBroken = !shown_.empty();
    Show({});

    // A change to another level alone is taken in (it loads from the new copy when its
    // turn comes) but does not interrupt the one in play.
    bool othersOnly = true;
    // Any file outside scenes/ forces a reload, since the level in play may use it. With "L1" in
    // play, "scenes/L2.json" alone does not, while "prefabs/a.json" or "scenes/L1.json" does.
    for (const auto& f : files)
        if (f.rfind("scenes/", 0) != 0 || f == "scenes/" + scene + ".json") othersOnly = false;
    eng::Problems listProblems;
    // Comes after Roots so that the list is read with the new copy in place.
    world_.Scenes().LoadBuildList(listProblems);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (othersOnly) {
        std::fprintf(stderr, "live reload: %s changed (not the level in play)%s\n",
                     files.front().c_str(), wasBroken ? "; problems fixed" : "");
    } else {
        reloadPending_ = true;
        // Counts reloads when they are requested, before Tick has started them.
        ++reloads_;
        std::fprintf(
            stderr, "live reload: %s changed; reloading %s (checked in %.0f ms)%s\n",
            files.size() == 1 ? files.front().c_str() : Plural(files.size(), "file").c_str(),
            scene.c_str(), ms, wasBroken ? "; problems fixed" : "");
    }
    eng::Trace::Emit("reload",
                     {{"ok", true}, {"files", names}, {"scene", scene}, {"reloaded", !othersOnly}});
}

// Once the new version is in play: which objects its file has that the old one had not,
// and the other way round, so a designer sees the save take effect.
void LiveReload::ReportReloaded() {
    const eng::Scene* active = world_.Scenes().ActiveScene();
    // Until the active scene's handle differs the old level is still in place, and Tick asks again
    // next time. Clearing reloadingFrom_ below makes the report happen once per reload.
    if (!active || active->handle == reloadingFrom_) return;
    reloadingFrom_ = 0;
    size_t objects = 0;
    for (const auto& o : world_.Objects())
        if (o->IsAlive() && o->GetScene() == active) ++objects;
    eng::Trace::Emit(
        "reloaded",
        {{"scene", active->name}, {"objects", objects}, {"added", added_}, {"removed", removed_}});
}

// The limit applies to problems before wrapping, and the heading comes on top of it. Six problems
// with maxLines 4 give a heading, four wrapped problems and "... and 2 more".
std::string LiveReload::PanelText(const std::vector<std::string>& problems, size_t maxLines,
                                  size_t columns) {
    std::vector<std::string> lines;
    lines.push_back(Plural(problems.size(), "problem") + "; still playing the last good version");
    size_t listed = 0;
    for (; listed < problems.size() && listed < maxLines; ++listed)
        Wrap(problems[listed], columns, lines);
    if (listed < problems.size())
        lines.push_back("... and " + std::to_string(problems.size() - listed) + " more");
    std::string text;
    for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

void LiveReload::Show(const std::vector<std::string>& problems) {
    // Stored first, so Shown() is right even if the panel cannot be built.
    shown_ = problems;
    if (problems.empty()) {
        // The panel is hidden rather than destroyed, and the next problem shows it again.
        if (panel_) panel_->SetActive(false);
        return;
    }
    if (!panel_) {
        eng::BuildResult built =
            eng::BuildSceneDocument(world_, eng::Json::parse(PANEL_DOC), "live reload panel");
        if (!built.Ok()) {
            eng::Log::Error("live reload: the problems panel cannot be built: " +
                            built.problems.Report());
            // panel_ is still unset here, so the next call with problems tries to build it again.
            return;
        }
        auto roots = world_.Commit(std::move(built), nullptr, nullptr);
        panel_ = roots.front();
        // Marked persistent because the panel outlasts the level that was in play when it was
        // built.
        world_.MarkPersistent(panel_.Get());
    }
    panel_->SetActive(true);
    if (auto* text = panel_->GetComponentInChildren<eng::Text>())
        text->text = PanelText(problems, PANEL_LINES, PANEL_COLUMNS);
}

}  // namespace Game
