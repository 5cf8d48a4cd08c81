// ContentStore: where the game's data files live. Several roots are searched in order
// (a designer's folder over the built-in content), and a name from a file or a stored
// setting can only ever name a file inside one of the roots.
//
// A root is a closed box: a file is opened by its real path (every link followed), which
// must still lie inside that root's real folder, and it must be a regular file of at most
// MAX_FILE_BYTES. A link that leads out, a FIFO, a device or a folder is refused with a
// reason naming the file, never read and never skipped over to the next root.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class ContentStore {
public:
    void SetRoots(std::vector<std::string> roots) { roots_ = std::move(roots); }
    void AddRoot(std::string root) { roots_.push_back(std::move(root)); }
    const std::vector<std::string>& Roots() const { return roots_; }

    // True for a relative path of plain names ("scenes/Level 1.json"): no "..", no
    // absolute path, no backslash or control character.
    static bool IsSafeRelative(std::string_view rel);
    static constexpr size_t MAX_FILE_BYTES = 16u << 20;

    // The real path of the first root's `rel`; nothing when it is unsafe, missing or
    // refused (then with the reason in `refused`, when given).
    std::optional<std::string> Resolve(std::string_view rel, std::string* refused = nullptr) const;
    // The file's text. Nothing when it is missing, or when it is refused: then `refused`
    // says why ("\"prefabs/x.json\" leads outside the content folder").
    std::optional<std::string> Read(std::string_view rel, std::string& refused,
                                    std::string* fullPath = nullptr) const;
    std::optional<std::string> ReadText(std::string_view rel,
                                        std::string* fullPath = nullptr) const;

    // The built-in content folder: $ERADASH_CONTENT, next to the binary, or the source tree.
    static std::string DefaultRoot();

    // Moves on when the files may have changed under the store (a live reload). A cache of
    // what was read keeps the generation it was filled at and starts afresh once it moves:
    //   if (world.content.Stale(seen_)) cache_.clear();
    uint64_t Generation() const { return generation_; }
    void Invalidate() { ++generation_; }
    bool Stale(uint64_t& seen) const {
        if (seen == generation_) return false;
        seen = generation_;
        return true;
    }

private:
    std::vector<std::string> roots_;
    uint64_t generation_ = 0;
};

}  // namespace eng
