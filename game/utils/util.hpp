// Util: the delayed call, the scene-name lookup and a few shared constants.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>

#include "engine/object/component.hpp"

namespace Utils {

struct Util {
    static inline const glm::vec4 WhiteTransparent{1, 1, 1, 0};
    static inline const std::string PlayerTag = "Player";
    static inline const glm::vec3 StubVector{-1000, -1000, -1000};

    // Runs `f` once after `delay` seconds of game time, in a routine owned by `mb`: if
    // mb's object is destroyed or deactivated first, `f` never runs. Never runs `f`
    // inside this call, even with a delay of 0.
    static void Invoke(eng::Component* mb, std::function<void()> f, float delay);

    // The name of the scene at that index of the build list ("Level 1"); nothing, and
    // the error "Incorrect buildIndex {0}!", for an index outside the list.
    static std::optional<std::string> SceneNameFromIndex(int buildIndex);

    static bool IsTouchInterface();
    static int Platform();
    static glm::vec3 ClosestPointOnSphere(const glm::vec3& currentLoc, const glm::vec3& sphereLoc,
                                          float radius);
};

}  // namespace Utils
