// ContentStore: where the game's data files live. Several roots are searched in order
// (a designer's folder over the built-in content), and a name from a file or a stored
// setting can only ever name a file inside one of the roots.
#pragma once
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
    // The first root holding `rel`, as a full path; nothing when it is unsafe or missing.
    std::optional<std::string> Resolve(std::string_view rel) const;
    std::optional<std::string> ReadText(std::string_view rel,
                                        std::string* fullPath = nullptr) const;

    // The built-in content folder: $ERADASH_CONTENT, next to the binary, or the source tree.
    static std::string DefaultRoot();

private:
    std::vector<std::string> roots_;
};

}  // namespace eng
