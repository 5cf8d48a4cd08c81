#include "engine/resources/content.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace eng {
namespace fs = std::filesystem;

bool ContentStore::IsSafeRelative(std::string_view rel) {
    if (rel.empty() || rel.size() > 512) return false;
    if (rel.front() == '/') return false;
    for (char c : rel)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == ':') return false;
    size_t start = 0;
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

std::optional<std::string> ContentStore::Resolve(std::string_view rel) const {
    if (!IsSafeRelative(rel)) return std::nullopt;
    for (const auto& root : roots_) {
        fs::path p = fs::path(root) / std::string(rel);
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return std::nullopt;
}

std::optional<std::string> ContentStore::ReadText(std::string_view rel,
                                                  std::string* fullPath) const {
    auto path = Resolve(rel);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    if (fullPath) *fullPath = *path;
    return ss.str();
}

std::string ContentStore::DefaultRoot() {
    if (const char* env = std::getenv("ERADASH_CONTENT"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path candidate :
             {exe.parent_path() / "content", exe.parent_path() / "../../content"}) {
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
