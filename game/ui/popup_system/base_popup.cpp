/*
 * A popup is opened by class, along one of two routes. If the run already holds the popup list,
 * the popup is built at once; otherwise a routine on a helper object loads the list and then joins
 * the same final path. That path finds the tagged canvas, looks up the template, creates the
 * optional backdrop and the popup, and calls the opener back. List, canvas and helper sit in one
 * world service, so later openings reuse them. Closing raises the event and then destroys backdrop
 * and popup.
 */
#include "game/ui/popup_system/base_popup.hpp"

#include <stdexcept>

#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/resources/resources.hpp"
#include "engine/ui/ui.hpp"
#include "game/ui/popup_system/popup_list_so.hpp"

namespace UI::PopupSystem {

namespace {

// What the popups share for the whole run: the loaded list, the canvas in use, and the
// object whose routines wait for the list to load (it survives scene loads, as a load
// in progress does).
struct PopupShared : eng::Service {
    explicit PopupShared(eng::World&) {}
    std::shared_ptr<PopupListSO> popupListInstance;
    eng::Ref<eng::SceneObject> canvasInstance;
    eng::Ref<eng::Component> loader;
};

// Empty because it only gives the loading routines a component to run on.
class PopupLoader : public eng::Component {};

// Destruction is requested first and carried out later, so an object can still resolve while it is
// on its way out; here it already counts as gone.
bool Present(const eng::SceneObject* o) { return o && !o->DestroyRequested(); }

// A class missing from the registry falls back to the raw type name, so an error message can still
// be composed.
std::string FullName(std::type_index type) {
    const eng::ClassInfo* info = eng::TypeRegistry::Global().Find(type);
    return info ? info->fullName : std::string(type.name());
}

std::string SimpleName(std::type_index type) {
    const eng::ClassInfo* info = eng::TypeRegistry::Global().Find(type);
    return info ? info->name : std::string(type.name());
}

// Reuses the helper while it lives and makes a new one if it was destroyed or is about to be.
eng::Component& Loader(eng::World& world) {
    PopupShared& shared = world.Get<PopupShared>();
    if (eng::Component* l = shared.loader.Get(); l && !l->Owner().DestroyRequested()) return *l;
    eng::SceneObject* o = world.CreateObject("PopupLoader");
    world.MarkPersistent(o);
    eng::Component* l = o->AddComponent<PopupLoader>();
    shared.loader = eng::Ref<eng::Component>(l);
    return *l;
}

}  // namespace

PopupListSO* BasePopup::PopupList() {
    return eng::World::Current().Get<PopupShared>().popupListInstance.get();
}

// A canvas that is being destroyed is reported as null, which makes the next opening search for a
// new one.
eng::SceneObject* BasePopup::CanvasInstance() {
    eng::SceneObject* c = eng::World::Current().Get<PopupShared>().canvasInstance.Get();
    return Present(c) ? c : nullptr;
}

eng::SceneObject* BasePopup::DarkenBackground() const {
    eng::SceneObject* b = darkenBackground.Get();
    return Present(b) ? b : nullptr;
}

void BasePopup::Open(std::type_index type, Opened onOpened, bool darkenBackground) {
    eng::World& world = eng::World::Current();
    if (!world.Get<PopupShared>().popupListInstance) {
        // Each opening requested before the list has arrived gets its own routine, so every
        // request keeps its own type, callback and backdrop choice.
        Loader(world).StartRoutine(OpenAfterLoad(type, std::move(onOpened), darkenBackground));
        return;
    }
    FinishOpening(type, onOpened, darkenBackground);
}

// The type and callback are taken by value because the coroutine goes on after the caller's
// arguments are gone.
eng::Routine BasePopup::OpenAfterLoad(std::type_index type, Opened onOpened,
                                      bool darkenBackground) {
    eng::World& world = eng::World::Current();
    auto request = world.GetResources().LoadAsync(NAME_OF_POPUP_LIST_RESOURCE);
    while (!request->IsDone()) co_await eng::NextFrame{};
    auto list = std::dynamic_pointer_cast<PopupListSO>(request->Asset());
    if (request->Asset() && !list)
        eng::Log::Error(std::string("the resource \"") + NAME_OF_POPUP_LIST_RESOURCE +
                        "\" is not a PopupListSO");
    // After a failed load or a wrong asset type this stores null. The opening below then ends with
    // a logged error, and the next one tries the load again.
    world.Get<PopupShared>().popupListInstance = std::move(list);
    FinishOpening(type, onOpened, darkenBackground);
}

// Canvas and template are both settled before anything is created, so a failure in either leaves
// no objects behind. An exception thrown by onOpened is also caught here, but by then the popup
// exists and stays open.
void BasePopup::FinishOpening(std::type_index type, const Opened& onOpened, bool darkenBackground) {
    // Nobody waits for an opening, so its errors end here, in the log.
    try {
        if (!CanvasInstance()) FindCanvasInScene();
        const eng::PrefabAsset& required = GetRequeredPopupFromPopupList(type);
        InstantiatePopup(required, type, onOpened, darkenBackground);
    } catch (const std::exception& e) {
        eng::Log::Error("Unhandled error while opening " + SimpleName(type) + ": " + e.what());
    }
}

void BasePopup::FindCanvasInScene() {
    eng::World& world = eng::World::Current();
    PopupShared& shared = world.Get<PopupShared>();
    // Cleared first, so a failed search leaves no reference to the previous canvas. With several
    // tagged canvases the first active one in world order is taken.
    shared.canvasInstance.Reset();
    for (auto& o : world.Objects()) {
        if (o->ActiveInHierarchy() && Present(o.get()) && o->CompareTag(CANVAS_TAG)) {
            shared.canvasInstance = eng::Ref<eng::SceneObject>(o.get());
            return;
        }
    }
    throw eng::NullReference("Popup canvas is null!");
}

// Turns both kinds of absence, no list and no template, into exceptions with their own messages.
// The returned template is owned by the list, not by the caller.
const eng::PrefabAsset& BasePopup::GetRequeredPopupFromPopupList(std::type_index type) {
    PopupListSO* list = PopupList();
    if (!list)
        throw eng::NullReference(std::string("the popup list \"") + NAME_OF_POPUP_LIST_RESOURCE +
                                 "\" is not loaded");
    const eng::PrefabAsset* popup = list->GetPopup(type);
    if (!popup)
        throw std::runtime_error("Popup of type - " + FullName(type) +
                                 " was not found in the list");
    return *popup;
}

void BasePopup::InstantiatePopup(const eng::PrefabAsset& requiredPopup, std::type_index type,
                                 const Opened& onOpened, bool darkenBackground) {
    eng::World& world = eng::World::Current();
    eng::SceneObject* canvas = CanvasInstance();
    // Made before the popup that is to lie over it, and therefore in need of cleanup if the popup
    // cannot be created.
    eng::SceneObject* backdrop = darkenBackground ? InstantiateDarkenBackground() : nullptr;
    // With a parent the template's own placement is kept, relative to the canvas.
    eng::SceneObject* root = eng::InstantiatePrefab(
        world, requiredPopup, eng::Placement{&canvas->GetTransform(), std::nullopt, std::nullopt});
    // The class must match exactly: a component of a class derived from the requested one is not
    // accepted. Only the root's own components are searched.
    BasePopup* popup = nullptr;
    if (root)
        for (auto& c : root->Components())
            if (std::type_index(typeid(*c)) == type) popup = dynamic_cast<BasePopup*>(c.get());
    if (!popup) {
        if (backdrop) world.Destroy(backdrop);
        if (root) world.Destroy(root);
        throw std::runtime_error("the template \"" + requiredPopup.name +
                                 "\" could not be created");
    }
    // The backdrop is attached and the opening traced before the callback runs. A callback that
    // closes the popup at once thus removes the backdrop too, and "closed" follows "opened" in the
    // trace.
    popup->SetDarkenBackground(backdrop);
    nlohmann::ordered_json fields = {{"popup", SimpleName(type)}, {"action", "opened"}};
    popup->DescribeForTrace(fields);
    eng::Trace::Emit("popup", std::move(fields));
    if (onOpened) onOpened(popup);
}

eng::SceneObject* BasePopup::InstantiateDarkenBackground() {
    eng::World& world = eng::World::Current();
    eng::SceneObject* back = world.CreateObject("darkBack");
    // The parent is set before the stretch below, which is measured against it.
    back->GetTransform().SetParent(&CanvasInstance()->GetTransform(), true);
    auto* rect = back->AddComponent<eng::RectTransform>();
    auto* image = back->AddComponent<eng::Image>();
    image->color = glm::vec4(0, 0, 0, 0.8f);
    // Stretched over the whole canvas, whatever the screen.
    rect->FillParent();
    return back;
}

void BasePopup::Close() {
    if (closed_) return;
    // Set before the event is raised, so a handler that calls Close again returns at once instead
    // of raising the event and destroying things twice.
    closed_ = true;
    OnClose.Raise();
    eng::World& world = GetWorld();
    if (eng::SceneObject* back = DarkenBackground()) world.Destroy(back);
    eng::Trace::Emit("popup", {{"popup", std::string(TypeName())}, {"action", "closed"}});
    world.Destroy(&Owner());
}

// Hiding does not close: OnClose is not raised, and the popup can be shown again.
void BasePopup::Toggle(bool toggle) {
    Owner().SetActive(toggle);
    if (eng::SceneObject* back = DarkenBackground()) back->SetActive(toggle);
}

}  // namespace UI::PopupSystem
