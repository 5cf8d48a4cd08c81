/*
 * Enters the UI component types in the global type registry under the names that data files use
 * for them.
 */
#include "engine/data/registry.hpp"
#include "engine/ui/ui.hpp"

namespace eng {

void RegisterUiEngineTypes() {
    auto& r = TypeRegistry::Global();
    r.RegisterComponent<Canvas>("Canvas");
    r.RegisterComponent<RectTransform>("RectTransform");
    r.RegisterComponent<Image>("Image");
    r.RegisterComponent<Text>("Text");
    r.RegisterComponent<Button>("Button");
}

}  // namespace eng
