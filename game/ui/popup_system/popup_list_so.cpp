#include "game/ui/popup_system/popup_list_so.hpp"

#include "engine/log/log.hpp"
#include "game/ui/popup_system/base_popup.hpp"

namespace UI::PopupSystem {

namespace {

// The popup class on a template's root: the first root component that is a BasePopup.
const eng::ClassInfo* PopupClassOf(const eng::PrefabAsset& prefab) {
    for (const eng::ClassInfo* info : prefab.rootTypes) {
        if (!info->createComponent) continue;
        auto probe = info->createComponent();
        if (dynamic_cast<BasePopup*>(probe.get())) return info;
    }
    return nullptr;
}

}  // namespace

void PopupListSO::FillTypeToPopupsDictionary() {
    typeToPopups = {};
    for (size_t i = 0; i < popups.size(); ++i) {
        const auto& popup = popups[i];
        const eng::ClassInfo* type = popup.asset ? PopupClassOf(*popup.asset) : nullptr;
        if (!type) {
            eng::Log::Error(AssetName() + ": entry " + std::to_string(i) +
                            " of the popups collection is empty");
            continue;
        }
        if (typeToPopups.count(type->name)) {
            eng::Log::Error("Repeating types of popups in the popups collection. Type - " +
                            type->name);
            continue;
        }
        typeToPopups[type->name] = Entry{popup.asset, type};
    }
}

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
