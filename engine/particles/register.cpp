/*
 * Adds the particle component to the global type registry by name.
 */
#include "engine/data/registry.hpp"
#include "engine/particles/particles.hpp"

namespace eng {

void RegisterParticleTypes() {
    TypeRegistry::Global().RegisterComponent<ParticleSystem>("ParticleSystem");
}

}  // namespace eng
