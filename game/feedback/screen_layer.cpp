#include "game/feedback/screen_layer.hpp"

#include <algorithm>

#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"

namespace Feedback {

void ScreenLayer::Capture(eng::SceneObject* root) {
    root_ = eng::Ref<eng::SceneObject>(root);
    images_.clear();
    if (!root) return;
    for (eng::Image* image : root->GetComponentsInChildren<eng::Image>(true)) {
        // An overlay lies over the whole game: it must never take a tap from what is under it.
        image->raycastTarget = false;
        images_.push_back({eng::Ref<eng::Image>(image), image->color});
    }
}

void ScreenLayer::Show(float level, std::optional<glm::vec3> hue) {
    level = std::clamp(level, 0.0f, 1.0f);
    for (Part& p : images_) {
        eng::Image* image = p.image.Get();
        if (!image) continue;
        glm::vec3 rgb = hue ? *hue : glm::vec3(p.designed);
        image->color = glm::vec4(rgb, p.designed.a * level);
    }
    if (eng::SceneObject* root = root_.Get()) {
        const bool on = level > 0;
        if (root->ActiveSelf() != on) root->SetActive(on);
    }
}

}  // namespace Feedback
