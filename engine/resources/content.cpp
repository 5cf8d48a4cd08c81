#include "engine/resources/content.hpp"

#include <cstdlib>
#include <filesystem>

#include "engine/resources/regular_file.hpp"

namespace eng {
namespace fs = std::filesystem;

bool ContentStore::IsSafeRelative(std::string_view rel) {
    if (rel.empty() || rel.size() > 512) return false;
    if (rel.front() == '/') return false;
    for (char c : rel)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':') return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is seen: for "a/" start becomes 2, the size, which
    // gives an empty last part and a refusal.
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        std::string_view part =
            rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

namespace {

// What canonical gives for a path none of whose parts is a link: the absolute path with
// nothing to resolve, found by looking at each part without following it instead of asking
// each for the link it holds. Nothing when a part is a link or cannot be looked at: the
// caller then resolves it in full. (The browser's file system answers a question about a
// link where there is none by throwing, a few milliseconds each on a slow phone, and a
// full resolution asks it of every part.)
std::optional<fs::path> WithoutLinks(const fs::path& p) {
    std::error_code ec;
    const fs::path whole = fs::absolute(p, ec).lexically_normal();
    if (ec || whole.empty()) return std::nullopt;
    fs::path at;
    for (const auto& part : whole) {
        if (part.empty()) return std::nullopt;  // a trailing separator
        at /= part;
        const auto st = fs::symlink_status(at, ec);
        if (ec || !fs::exists(st) || fs::is_symlink(st)) return std::nullopt;
    }
    return whole;
}

fs::path Canonical(const fs::path& p, std::error_code& ec) {
    ec.clear();
    if (auto plain = WithoutLinks(p)) return *plain;
    return fs::canonical(p, ec);
}

}  // namespace

std::optional<std::string> ContentStore::Resolve(std::string_view rel, std::string* refused) const {
    if (!IsSafeRelative(rel)) return std::nullopt;
    const std::string quoted = "\"" + std::string(rel) + "\"";
    for (const auto& root : roots_) {
        fs::path p = fs::path(root) / std::string(rel);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec)) || ec) continue;
        // Present in this root: from here on it is this file or a refusal, so that a refused
        // file of a designer's folder never quietly falls through to the built-in one.
        auto fail = [&](const std::string& why) -> std::optional<std::string> {
            if (refused) *refused = quoted + " " + why;
            return std::nullopt;
        };
        fs::path real = Canonical(p, ec);
        if (ec) return fail("leads nowhere (" + ec.message() + ")");
        fs::path box = Canonical(root, ec);
        if (ec) return fail("is in a content folder that cannot be opened");
        auto inside = real.lexically_relative(box);
        if (inside.empty() || *inside.begin() == "..")
            return fail("leads outside the content folder");
        if (!fs::is_regular_file(fs::status(real, ec))) return fail("is not a regular file");
        return real.string();
    }
    return std::nullopt;
}

std::optional<std::string> ContentStore::Read(std::string_view rel, std::string& refused,
                                              std::string* fullPath) const {
    refused.clear();
    auto path = Resolve(rel, &refused);
    if (!path) return std::nullopt;
    std::string error;
    auto text = ReadRegularFile(*path, MAX_FILE_BYTES, error);
    if (!text) {
        refused = "\"" + std::string(rel) + "\" " + error;
        return std::nullopt;
    }
    if (fullPath) *fullPath = *path;
    return text;
}

std::optional<std::string> ContentStore::ReadText(std::string_view rel,
                                                  std::string* fullPath) const {
    std::string refused;
    return Read(rel, refused, fullPath);
}

std::string ContentStore::DefaultRoot() {
    // An empty value counts as unset; any other is returned as it stands, before a folder is
    // looked at.
    if (const char* env = std::getenv("ERADASH_CONTENT"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Next to the binary, where an installed game keeps it (cmake --install, the .deb),
        // then the source tree's, two levels above build/<preset>/.
        for (fs::path candidate : {exe.parent_path() / "content",
#ifdef ERADASH_INSTALLED_CONTENT
                                   exe.parent_path() / ERADASH_INSTALLED_CONTENT,
#endif
                                   exe.parent_path() / "../../content"}) {
            if (fs::is_regular_file(candidate / "build_list.json", ec))
                return fs::weakly_canonical(candidate).string();
        }
    }
#ifdef ERADASH_SOURCE_CONTENT
    return ERADASH_SOURCE_CONTENT;
#else
    return "content";
#endif
}

}  // namespace eng
