#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/input/input.hpp"
#include "engine/render/render.hpp"

namespace eng {

Camera* Camera::Main() {
    World* world = World::TryCurrent();
    if (!world) return nullptr;
    // The world's list holds every camera in object order, so this picks what a walk of
    // all objects would: the first usable one tagged "MainCamera", else the first usable.
    Camera* first = nullptr;
    for (Camera* cam : world->Listed<Camera>()) {
        const SceneObject& o = cam->Owner();
        if (!o.ActiveInHierarchy() || o.DestroyRequested() || !cam->Enabled()) continue;
        if (o.CompareTag("MainCamera")) return cam;
        if (!first) first = cam;
    }
    return first;
}

glm::mat4 Camera::View() const {
    const Transform& t = GetTransform();
    // Scale is ignored: a scaled camera object must not distort the picture.
    glm::mat4 rigid = glm::translate(glm::mat4(1), t.Position()) * glm::mat4_cast(t.Rotation());
    // The object looks along its +z; the projection expects the view to look along -z.
    return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(rigid);
}

glm::vec2 Camera::ScreenSize() const {
    glm::ivec2 s = GetWorld().Get<Input>().ScreenSize();
    return glm::vec2(std::max(s.x, 1), std::max(s.y, 1));
}

glm::mat4 Camera::Projection() const {
    glm::vec2 s = ScreenSize();
    float fov = glm::clamp(fieldOfView, 1.0f, 179.0f);
    float n = std::max(nearClip, 1e-4f);
    float f = std::max(farClip, n * 1.001f);
    return glm::perspective(glm::radians(fov), s.x / s.y, n, f);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    glm::vec2 s = ScreenSize();
    glm::vec4 clip = Projection() * View() * glm::vec4(world, 1);
    float depth = glm::dot(world - GetTransform().Position(), GetTransform().Forward());
    // A point in the camera's own plane has no screen position; keep the numbers finite.
    float w = clip.w;
    if (std::fabs(w) < 1e-6f) w = w < 0 ? -1e-6f : 1e-6f;
    glm::vec2 ndc = glm::vec2(clip) / w;
    return {(ndc.x * 0.5f + 0.5f) * s.x, (ndc.y * 0.5f + 0.5f) * s.y, depth};
}

}  // namespace eng
