#include "engine/physics/physics.hpp"

namespace eng {

void RegisterPhysicsTypes() {}

}  // namespace eng
