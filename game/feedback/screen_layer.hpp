// ScreenLayer: the Images of one screen overlay (an edge glow, a full-screen flash) faded
// together. The colours the prefab gives them are their look at full strength; Show
// scales every alpha by a level and, given a colour, takes its hue instead. At level 0
// the overlay's object is switched off, so an unused overlay costs nothing to draw.
#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "engine/object/ref.hpp"

namespace eng {
class Image;
class SceneObject;
}  // namespace eng

namespace Feedback {

class ScreenLayer {
public:
    // Takes the Images of `root` and everything under it, as they are now.
    void Capture(eng::SceneObject* root);
    void Show(float level, std::optional<glm::vec3> hue = std::nullopt);
    bool Empty() const { return images_.empty(); }

private:
    struct Part {
        eng::Ref<eng::Image> image;
        glm::vec4 designed{1};
    };
    eng::Ref<eng::SceneObject> root_;
    std::vector<Part> images_;
};

}  // namespace Feedback
