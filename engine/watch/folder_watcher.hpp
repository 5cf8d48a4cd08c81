// FolderWatcher: tells which files under a folder changed since it was last asked. On
// Linux it listens to inotify, with every subfolder watched (new ones are picked up as
// they appear); elsewhere, or when inotify cannot be had, it compares the sizes and
// modification times of every file, at most once per `pollInterval`. Symbolic links are
// never followed. Paths come back relative to the folder, with '/' separators:
//   eng::FolderWatcher watch("my-levels");
//   for (const std::string& rel : watch.Poll()) ...  // "scenes/Level 1.json"
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace eng {

class FolderWatcher {
public:
    enum class Mode { Auto, Poll };
    explicit FolderWatcher(std::string folder, Mode mode = Mode::Auto,
                           std::chrono::milliseconds pollInterval = std::chrono::milliseconds(200));
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // True when inotify delivers the changes (false: scanning).
    bool Notified() const { return fd_ >= 0; }
    // Files changed, created, deleted or renamed since the last call, sorted, each once.
    std::vector<std::string> Poll();

private:
    struct Stamp {
        uintmax_t size = 0;
        long long mtime = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::map<std::string, Stamp> Scan() const;
    void WatchTree(const std::string& rel, std::vector<std::string>* found);
    void ReadEvents(std::vector<std::string>& out);

    std::string folder_;
    int fd_ = -1;
    std::map<int, std::string> dirs_;  // inotify watch -> folder relative to the root
    std::chrono::milliseconds pollInterval_;
    std::chrono::steady_clock::time_point lastScan_{};
    std::map<std::string, Stamp> stamps_;
};

}  // namespace eng
