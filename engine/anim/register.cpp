/*
 * Registers the two animation components by name in the global type registry.
 */
#include "engine/anim/animator.hpp"
#include "engine/data/registry.hpp"

namespace eng {

void RegisterAnimTypes() {
    auto& r = TypeRegistry::Global();
    r.RegisterComponent<Animator>("Animator");
    r.RegisterComponent<SimpleAnimation>("SimpleAnimation");
}

}  // namespace eng
