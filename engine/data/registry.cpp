/*
 * Keeps one ClassInfo per C++ type and finds it by type or name. Add returns an entry holding just
 * its type and names, which the registering templates then fill. classes_ owns the entries; both
 * maps point into it.
 */
#include "engine/data/registry.hpp"

namespace eng {

TypeRegistry& TypeRegistry::Global() {
    static TypeRegistry registry;
    return registry;
}

// A repeated type is emptied in place, so pointers from Find stay valid and Reflect's fields don't
// pile up twice.
ClassInfo& TypeRegistry::Add(std::type_index type, std::string fullName) {
    if (auto it = byType_.find(type); it != byType_.end()) {
        // Registering twice (several worlds in one process) starts the entry afresh.
        ClassInfo* info = it->second;
        *info = ClassInfo{};
        info->type = type;
        info->fullName = fullName;
        auto dot = fullName.rfind('.');
        info->name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        return *info;
    }
    auto info = std::make_unique<ClassInfo>();
    info->type = type;
    info->fullName = fullName;
    auto dot = fullName.rfind('.');
    // "UI.Popups.WinPopup" has its last dot at 9, so substr(10) gives "WinPopup".
    info->name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    ClassInfo* raw = info.get();
    classes_.push_back(std::move(info));
    byType_[type] = raw;
    // When two types share a simple name, the later one takes it; full names still tell them
    // apart.
    byName_[raw->name] = raw;
    byName_[raw->fullName] = raw;
    return *raw;
}

const ClassInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> TypeRegistry::All() const {
    std::vector<const ClassInfo*> out;
    for (auto& c : classes_) out.push_back(c.get());
    return out;
}

}  // namespace eng
