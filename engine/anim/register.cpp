#include "engine/anim/animator.hpp"

namespace eng {

void RegisterAnimTypes() {}

}  // namespace eng
