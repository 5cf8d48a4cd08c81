// EmojiPopup: one emoji of the finish: a random picture that drifts up and sideways,
// slows down, fades and is gone after a fixed time.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "engine/tween/tween.hpp"

namespace eng {
class Image;
}

namespace UI {

class EmojiPopup : public eng::Component {
public:
    void OnCreate() override;
    void Update() override;

    glm::vec3 MoveVector() const { return moveVector; }

    static void Reflect(eng::TypeBuilder<EmojiPopup>& t) {
        t.Field("emojiImage", &EmojiPopup::emojiImage)
            .Field("emojiSprites", &EmojiPopup::emojiSprites);
        t.Field("moveSpeed", &EmojiPopup::moveSpeed)
            .Field("disappearTime", &EmojiPopup::disappearTime);
        t.Field("startDisappearTime", &EmojiPopup::startDisappearTime);
        t.Method("OnDestroyed", &EmojiPopup::OnDestroyed);
    }

    eng::Ref<eng::Image> emojiImage;
    std::vector<std::string> emojiSprites;
    glm::vec2 moveSpeed{0};
    float disappearTime = 1;
    float startDisappearTime = 0.5f;

private:
    void OnDestroyed();

    glm::vec3 moveVector{0};
    eng::TweenHandle fadeTween;
};

}  // namespace UI
