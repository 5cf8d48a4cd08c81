/*
 * Turns a press into a call, by registered name, on a component of the target object, then raises
 * OnClick.
 */
#include "engine/data/registry.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"

namespace eng {

void Button::Update() { GetWorld().Get<UiSystem>().ProcessPointers(); }

void Button::Press() {
    Trace::Emit("button", {{"button", Name()}, {"method", method}});
    if (!method.empty()) {
        SceneObject* t = target.Get();
        Component* receiver = nullptr;
        if (t) {
            for (auto& c : t->Components()) {
                // typeid of the dereferenced component gives its dynamic type. The first component
                // whose type has the method gets the call; later ones are not asked.
                const ClassInfo* info = TypeRegistry::Global().Find(std::type_index(typeid(*c)));
                if (info && info->FindMethod(method)) {
                    receiver = c.get();
                    break;
                }
            }
        }
        if (!t)
            Log::Error(Name() + ": the button has no target for \"" + method + "\"");
        else if (!receiver)
            Log::Error(Name() + ": no component of \"" + t->Name() + "\" has a method \"" + method +
                       "\"");
        else
            receiver->CallMethod(method);
    }
    // Reached even when the target or method was not found, or none is named.
    OnClick.Raise();
}

}  // namespace eng
