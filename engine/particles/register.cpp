#include "engine/particles/particles.hpp"

namespace eng {

void RegisterParticleTypes() {}

}  // namespace eng
