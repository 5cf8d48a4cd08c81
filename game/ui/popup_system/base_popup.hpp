// BasePopup: the base of every popup. Popups are opened by class from the templates of
// the popup list and created under the scene's canvas tagged "MainCanvas", optionally
// over a darkening backdrop; a popup removes itself with Close.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <typeindex>

#include "engine/data/registry.hpp"
#include "engine/event/event.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
struct PrefabAsset;
}

namespace UI::PopupSystem {

class PopupListSO;

class BasePopup : public eng::Component {
public:
    static constexpr const char* NAME_OF_POPUP_LIST_RESOURCE = "PopupListSO";
    static constexpr const char* CANVAS_TAG = "MainCanvas";

    // Raised by Close before anything is destroyed.
    eng::Event<> OnClose;

    // The backdrop made for this popup; nothing when it was opened without one.
    eng::SceneObject* DarkenBackground() const;
    void SetDarkenBackground(eng::SceneObject* backdrop) {
        darkenBackground = eng::Ref<eng::SceneObject>(backdrop);
    }

    // Opens a popup of class T. With the popup list loaded, the popup exists and
    // onOpened has run when this returns; the first opening of a run loads the list
    // first and finishes on a later frame. Errors end the opening and go to the log.
    template <class T>
    static void OpenPopupAsync(std::function<void(T*)> onOpened = nullptr,
                               bool darkenBackground = false) {
        static_assert(std::is_base_of_v<BasePopup, T>);
        std::function<void(BasePopup*)> opened;
        if (onOpened) opened = [onOpened](BasePopup* p) { onOpened(static_cast<T*>(p)); };
        Open(typeid(T), std::move(opened), darkenBackground);
    }

    void Close();
    // Hides (false) or shows (true) the popup and its backdrop.
    void Toggle(bool toggle);

    // The popup list of this run and the canvas in use, once found (tools and tests).
    static PopupListSO* PopupList();
    static eng::SceneObject* CanvasInstance();

protected:
    // What the popup shows, for the "opened" line of the run trace.
    virtual void DescribeForTrace(nlohmann::ordered_json& fields) const { (void)fields; }

    // The operations every popup offers to its buttons.
    template <class T>
    static void ReflectPopup(eng::TypeBuilder<T>& t) {
        t.Method("Close", &BasePopup::Close);
    }

private:
    using Opened = std::function<void(BasePopup*)>;
    static void Open(std::type_index type, Opened onOpened, bool darkenBackground);
    static eng::Routine OpenAfterLoad(std::type_index type, Opened onOpened, bool darkenBackground);
    static void FinishOpening(std::type_index type, const Opened& onOpened, bool darkenBackground);
    static void FindCanvasInScene();
    static const eng::PrefabAsset& GetRequeredPopupFromPopupList(std::type_index type);
    static void InstantiatePopup(const eng::PrefabAsset& requiredPopup, std::type_index type,
                                 const Opened& onOpened, bool darkenBackground);
    static eng::SceneObject* InstantiateDarkenBackground();

    eng::Ref<eng::SceneObject> darkenBackground;
    bool closed_ = false;
};

}  // namespace UI::PopupSystem
