/*
 * Enters both colliders and the rigid body in the global type registry, under their own class
 * names.
 */
#include "engine/data/registry.hpp"
#include "engine/physics/physics.hpp"

namespace eng {

void RegisterPhysicsTypes() {
    auto& r = TypeRegistry::Global();
    r.RegisterComponent<BoxCollider>("BoxCollider");
    r.RegisterComponent<SphereCollider>("SphereCollider");
    r.RegisterComponent<RigidBody>("RigidBody");
}

}  // namespace eng
