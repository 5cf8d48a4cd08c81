// PopupListSO: the data asset that holds one template per popup class, looked up by the
// class's simple name ("WinPopup").
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/data/prefab.hpp"
#include "engine/resources/resources.hpp"

namespace UI::PopupSystem {

class BasePopup;

// A template registered under a class's name is of another class.
class InvalidCast : public std::runtime_error {
public:
    explicit InvalidCast(const std::string& what) : std::runtime_error(what) {}
};

class PopupListSO : public eng::DataAsset {
public:
    std::vector<eng::PrefabRef<BasePopup>> popups;

    // The template registered under T's simple name, or nothing.
    template <class T>
    const eng::PrefabAsset* GetPopup() const {
        return GetPopup(typeid(T));
    }
    const eng::PrefabAsset* GetPopup(std::type_index type) const;

    void OnLoaded() override { FillTypeToPopupsDictionary(); }
    // The problems play meets (an empty entry, two templates of one class) and every popup
    // the game opens that has no template.
    void Check(eng::Problems& problems, const std::string& file) const override;

    static void Reflect(eng::TypeBuilder<PopupListSO>& t) {
        t.Field("popups", &PopupListSO::popups);
    }

private:
    struct Entry {
        std::shared_ptr<const eng::PrefabAsset> prefab;
        const eng::ClassInfo* type = nullptr;  // the popup class on the template's root
    };
    void FillTypeToPopupsDictionary();
    // Fills `out` as play uses it; each entry it has to leave out is told to `problem`
    // with its index in `popups`.
    void Index(std::map<std::string, Entry>& out,
               const std::function<void(size_t, const std::string&)>& problem) const;

    std::map<std::string, Entry> typeToPopups;
};

}  // namespace UI::PopupSystem
