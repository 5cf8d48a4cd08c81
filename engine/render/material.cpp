#include <unordered_map>

#include "engine/render/render.hpp"

namespace eng {

namespace {

// One table for the whole process: ids stay the same across worlds and scene loads, so a
// component may keep an id in a static.
struct PropertyTable {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};

PropertyTable& Properties() {
    static PropertyTable table;
    return table;
}

}  // namespace

ShaderKind ShaderName::KindOf(std::string_view name) {
    if (name == "lit") return ShaderKind::Lit;
    if (name == "dissolve") return ShaderKind::Dissolve;
    if (name == "unlit") return ShaderKind::Unlit;
    if (name == "transparent") return ShaderKind::Transparent;
    return ShaderKind::Unknown;
}

int Material::PropertyToID(const std::string& name) {
    auto& t = Properties();
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    int id = static_cast<int>(t.names.size());
    t.names.push_back(name);
    t.ids.emplace(name, id);
    return id;
}

const std::string& Material::PropertyName(int id) {
    static const std::string none;
    auto& t = Properties();
    if (id < 0 || id >= static_cast<int>(t.names.size())) return none;
    return t.names[static_cast<size_t>(id)];
}

}  // namespace eng
