#include "engine/render/render.hpp"

namespace eng {

void RegisterRenderTypes() {}

}  // namespace eng
