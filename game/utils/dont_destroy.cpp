/*
 * Marks the owning object persistent as soon as the component is created.
 */
#include "game/utils/dont_destroy.hpp"

#include "engine/loop/world.hpp"

namespace Utils {

void DontDestroy::OnCreate() { GetWorld().MarkPersistent(&Owner()); }

}  // namespace Utils
