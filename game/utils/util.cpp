/*
 * Small helpers: a delayed call run as a routine of a component, queries that go through the
 * current world, and one geometric function.
 */
#include "game/utils/util.hpp"

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"

namespace Utils {

namespace {
// Both parameters are taken by value so that the coroutine frame owns them; references could
// dangle across the wait.
eng::Routine InvokeRoutine(std::function<void()> f, float delay) {
    co_await eng::Seconds{delay};
    f();
}
}  // namespace

void Util::Invoke(eng::Component* mb, std::function<void()> f, float delay) {
    // Without a component to run the routine, the call is dropped silently.
    if (!mb) return;
    mb->StartRoutine(InvokeRoutine(std::move(f), delay));
}

std::optional<std::string> Util::SceneNameFromIndex(int buildIndex) {
    auto& scenes = eng::World::Current().Scenes();
    // With 3 scenes, 0 to 2 are valid; other indices are logged and give nullopt, which callers
    // must handle.
    if (buildIndex >= 0 && buildIndex < scenes.SceneCount())
        return eng::SceneManager::NameFromPath(scenes.ScenePathAt(buildIndex));
    eng::Log::Error("Incorrect buildIndex " + std::to_string(buildIndex) + "!");
    return std::nullopt;
}

bool Util::IsTouchInterface() {
    return eng::World::Current().Get<eng::PlatformInfo>().touchInterface;
}

int Util::Platform() { return eng::World::Current().Get<eng::PlatformInfo>().code; }

glm::vec3 Util::ClosestPointOnSphere(const glm::vec3& currentLoc, const glm::vec3& sphereLoc,
                                     float radius) {
    glm::vec3 d = currentLoc - sphereLoc;
    float n = glm::length(d);
    // Coinciding points give no direction, and this avoids dividing by zero.
    if (n == 0) return {sphereLoc.x, currentLoc.y, sphereLoc.z};
    return {sphereLoc.x + d.x / n * radius, currentLoc.y, sphereLoc.z + d.z / n * radius};
}

}  // namespace Utils
