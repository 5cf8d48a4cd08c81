/*
 * Collects the relative paths of files that changed under a folder, from one of two sources picked
 * once in the constructor. A non-negative fd_ means inotify: ReadEvents drains the queue and uses
 * dirs_ to turn watch numbers back into folders, while WatchTree extends that map as folders
 * appear. Otherwise Scan takes a snapshot of the tree, and Poll compares it with the previous one
 * in stamps_. Both ways end in the same sorting and deduplication.
 */
#include "engine/watch/folder_watcher.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#include <unistd.h>
#define ERADASH_INOTIFY 1
#endif

namespace eng {
namespace fs = std::filesystem;

namespace {

// An empty dir is the root, so "a.json" stays "a.json", while "scenes" and "a.json" give
// "scenes/a.json". Unused where inotify is not compiled in.
[[maybe_unused]] std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

FolderWatcher::FolderWatcher(std::string folder, Mode mode, std::chrono::milliseconds pollInterval)
    : folder_(std::move(folder)), pollInterval_(pollInterval) {
#ifdef ERADASH_INOTIFY
    if (mode == Mode::Auto) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Null because files already there are the starting state, not changes.
        if (fd_ >= 0) WatchTree("", nullptr);
        // A folder that cannot be watched at all is scanned instead.
        if (fd_ >= 0 && dirs_.empty()) {
            ::close(fd_);
            // Also switches Poll and Notified to scanning.
            fd_ = -1;
        }
    }
#else
    (void)mode;
#endif
    if (fd_ < 0) {
        // The baseline: without it the first scan in Poll would report every existing file as new.
        stamps_ = Scan();
        lastScan_ = std::chrono::steady_clock::now();
    }
}

FolderWatcher::~FolderWatcher() {
#ifdef ERADASH_INOTIFY
    if (fd_ >= 0) ::close(fd_);
#endif
}

std::map<std::string, FolderWatcher::Stamp> FolderWatcher::Scan() const {
    std::map<std::string, Stamp> out;
    std::error_code ec;
    const fs::path root(folder_);
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        // is_regular_file follows links, so a link to a file has to be ruled out separately.
        if (!it->is_regular_file(fileEc) || it->is_symlink(fileEc)) continue;
        Stamp s;
        s.size = it->file_size(fileEc);
        s.mtime = static_cast<long long>(it->last_write_time(fileEc).time_since_epoch().count());
        out.emplace(fs::relative(it->path(), root, fileEc).generic_string(), s);
    }
    return out;
}

// Watches `rel` and every folder under it; files already inside are added to `found` (a
// folder moved in whole, or made and filled before its watch was set).
void FolderWatcher::WatchTree(const std::string& rel, std::vector<std::string>* found) {
#ifdef ERADASH_INOTIFY
    const fs::path dir = rel.empty() ? fs::path(folder_) : fs::path(folder_) / rel;
    constexpr uint32_t MASK = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    // The watch is set before the folder is listed, so a file made in between is caught by an
    // event, the listing or both; Poll drops the duplicate.
    int wd = inotify_add_watch(fd_, dir.c_str(), MASK);
    // Nothing enters dirs_ on failure, which is how the constructor sees that the root could not
    // be watched.
    if (wd < 0) return;
    dirs_[wd] = rel;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code e;
        if (it->is_symlink(e)) continue;
        const std::string child = Join(rel, it->path().filename().string());
        if (it->is_directory(e))
            WatchTree(child, found);
        else if (found && it->is_regular_file(e))
            found->push_back(child);
    }
#else
    (void)rel;
    (void)found;
#endif
}

void FolderWatcher::ReadEvents(std::vector<std::string>& out) {
#ifdef ERADASH_INOTIFY
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before any `continue`, so skipped events are stepped over too. The name's
            // length varies, and e->len includes its padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            auto dir = dirs_.find(e->wd);
            if (dir == dirs_.end()) continue;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF)) {
                // IN_IGNORED is the last event of a watch, so the entry is kept until then.
                if (e->mask & IN_IGNORED) dirs_.erase(dir);
                continue;
            }
            if (e->len == 0) continue;
            const std::string rel = Join(dir->second, e->name);
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
                WatchTree(rel, &out);
            else if (!(e->mask & IN_ISDIR))
                out.push_back(rel);
        }
    }
#else
    (void)out;
#endif
}

std::vector<std::string> FolderWatcher::Poll() {
    std::vector<std::string> changed;
    if (fd_ >= 0) {
        ReadEvents(changed);
    } else {
        auto now = std::chrono::steady_clock::now();
        // Changes made meanwhile are not lost: stamps_ is untouched, so the next scan still finds
        // them.
        if (now - lastScan_ < pollInterval_) return changed;
        lastScan_ = now;
        auto fresh = Scan();
        for (const auto& [rel, stamp] : fresh) {
            auto old = stamps_.find(rel);
            if (old == stamps_.end() || !(old->second == stamp)) changed.push_back(rel);
        }
        // Paths only in the old snapshot were deleted or renamed away; a rename thus yields both
        // names.
        for (const auto& [rel, stamp] : stamps_)
            if (!fresh.count(rel)) changed.push_back(rel);
        stamps_ = std::move(fresh);
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first. One save can
    // raise several events for the same file.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

}  // namespace eng
