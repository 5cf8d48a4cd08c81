/*
 * Makes MeshRenderer, Camera and Light known to the global TypeRegistry under their string names.
 */
#include "engine/data/registry.hpp"
#include "engine/render/render.hpp"

namespace eng {

void RegisterRenderTypes() {
    auto& r = TypeRegistry::Global();
    r.RegisterComponent<MeshRenderer>("MeshRenderer");
    r.RegisterComponent<Camera>("Camera");
    r.RegisterComponent<Light>("Light");
}

}  // namespace eng
