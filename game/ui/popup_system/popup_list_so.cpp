/*
 * Loading the asset turns its list of templates into a map keyed by the popup class's simple name,
 * and lookups by type go through that map. The same indexing routine serves loading and the data
 * check, which differ only in where the problems go: to the log, or to the list of problems with a
 * path to the entry.
 */
#include "game/ui/popup_system/popup_list_so.hpp"

#include "engine/log/log.hpp"
#include "game/ui/opened_popups.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace UI::PopupSystem {

namespace {

// The popup class on a template's root: the first root component that is a BasePopup.
const eng::ClassInfo* PopupClassOf(const eng::PrefabAsset& prefab) {
    for (const eng::ClassInfo* info : prefab.rootTypes) {
        if (!info->createComponent) continue;
        // A throwaway instance is created just to test its base class with a cast; it is destroyed
        // at the end of the iteration. Types with no factory cannot be tested and are passed over.
        auto probe = info->createComponent();
        if (dynamic_cast<BasePopup*>(probe.get())) return info;
    }
    return nullptr;
}

}  // namespace

void PopupListSO::Index(std::map<std::string, Entry>& out,
                        const std::function<void(size_t, const std::string&)>& problem) const {
    for (size_t i = 0; i < popups.size(); ++i) {
        const auto& popup = popups[i];
        const eng::ClassInfo* type = popup.asset ? PopupClassOf(*popup.asset) : nullptr;
        if (!type) {
            problem(i, AssetName() + ": entry " + std::to_string(i) +
                           " of the popups collection is empty");
            continue;
        }
        // The first entry of a name wins. If entries 0 and 2 are both WinPopup, entry 0 stays and
        // 2 is reported. The key has no namespace, so two classes sharing a simple name collide as
        // well.
        if (out.count(type->name)) {
            problem(i, "Repeating types of popups in the popups collection. Type - " + type->name);
            continue;
        }
        out[type->name] = Entry{popup.asset, type};
    }
}

void PopupListSO::FillTypeToPopupsDictionary() {
    // Emptied first, since entries left from an earlier fill would make every template look
    // repeated.
    typeToPopups = {};
    Index(typeToPopups, [](size_t, const std::string& message) { eng::Log::Error(message); });
}

void PopupListSO::Check(eng::Problems& problems, const std::string& file) const {
    // Indexes into a local map, so checking leaves the one used for lookups untouched.
    std::map<std::string, Entry> index;
    Index(index, [&](size_t i, const std::string& message) {
        problems.Add(file, "/fields/popups/" + std::to_string(i), message);
    });
    for (std::type_index type : UI::OpenedPopups()) {
        const eng::ClassInfo* info = eng::TypeRegistry::Global().Find(type);
        if (info && !index.count(info->name))
            problems.Add(file, "/fields/popups",
                         "no template of " + info->fullName +
                             ": the game opens it, and without it no level can be played");
    }
}

// Returns null for an unregistered class or one without a template, and throws if the name matches
// but the class behind it differs, as with equal names in two namespaces. The pointer is valid
// only while the list keeps its entry.
const eng::PrefabAsset* PopupListSO::GetPopup(std::type_index type) const {
    const eng::ClassInfo* info = eng::TypeRegistry::Global().Find(type);
    if (!info) return nullptr;
    auto it = typeToPopups.find(info->name);
    if (it == typeToPopups.end() || !it->second.prefab) return nullptr;
    if (it->second.type->type != type)
        throw InvalidCast("Specified cast is not valid: the popup registered as " + info->name +
                          " is a " + it->second.type->fullName + ", not a " + info->fullName);
    return it->second.prefab.get();
}

}  // namespace UI::PopupSystem
