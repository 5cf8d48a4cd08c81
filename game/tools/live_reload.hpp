// LiveReload: a level designer's loop (`--content DIR --watch`). The game plays from a
// private copy of the folder, the last version that passed the level checks. When files of
// the folder change, it waits for the saves to settle, copies the folder again, checks the
// copy and, when it is good, plays from it and loads the level in play again (stored
// progress untouched). A copy with problems is set aside: the game keeps running the last
// good version, shows the problems on screen and prints them once on standard error; the
// next good save clears them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class FolderWatcher;
class SceneObject;
}  // namespace eng

namespace Game {

struct LiveReloadOptions {
    std::string folder;          // the folder the designer edits
    bool builtin = false;        // it is the built-in content itself (nothing underneath)
    bool poll = false;           // scan for changes instead of asking the kernel
    double quietSeconds = 0.15;  // how long the folder must stay quiet before acting
};

class LiveReload : public eng::Service {
public:
    explicit LiveReload(eng::World& world);
    ~LiveReload() override;

    // Makes the first copy, points the world's content at it and starts watching. False,
    // with `error`, when the folder cannot be copied.
    bool Start(const LiveReloadOptions& options, std::string& error);

    // The problems on screen now (empty: the last save was good).
    const std::vector<std::string>& Shown() const { return shown_; }
    int Reloads() const { return reloads_; }
    bool Notified() const;  // inotify rather than scanning

    // What the on-screen panel says for these problems: the first few, then a count.
    static std::string PanelText(const std::vector<std::string>& problems, size_t maxLines,
                                 size_t columns);

private:
    void Tick();
    void Settle();
    bool Copy(const std::string& to, std::string& error) const;
    void Show(const std::vector<std::string>& problems);
    void Roots(const std::string& snapshot);
    void ReportReloaded();

    eng::World& world_;
    LiveReloadOptions options_;
    std::unique_ptr<eng::FolderWatcher> watcher_;
    std::string base_;     // private folder holding the copies
    std::string current_;  // the copy the game plays from
    int copies_ = 0;
    std::vector<std::string> changed_;
    double lastChange_ = -1;
    double lastScan_ = -1;
    bool reloadPending_ = false;
    int reloadingFrom_ = 0;                     // handle of the scene being replaced (0: none)
    std::vector<std::string> added_, removed_;  // objects of the level file, by the last save
    std::vector<std::string> shown_;
    eng::Ref<eng::SceneObject> panel_;
    int reloads_ = 0;
    int hook_ = 0;
};

}  // namespace Game
