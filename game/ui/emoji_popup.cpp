/*
 * Picks a random picture and drift when created, moves the emoji each frame while slowing it, and
 * removes it after a fixed time. The fade and the removal run on separate timers set in OnCreate.
 */
#include "game/ui/emoji_popup.hpp"

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/utils/util.hpp"

namespace UI {

void EmojiPopup::OnCreate() {
    eng::Random& random = GetWorld().random;
    eng::Image& image = *emojiImage;
    if (emojiSprites.empty()) {
        // Without pictures to choose from it keeps its own and still drifts and goes.
        eng::Log::Error(Name() + ": the emoji has no sprites to choose from");
    } else {
        image.sprite = emojiSprites.at(
            static_cast<size_t>(random.Range(0, static_cast<int>(emojiSprites.size()))));
    }
    float sign = random.Value() > 0.5f ? 1.0f : -1.0f;
    // The sideways speed is a quarter to twice moveSpeed.x, to either side; the upward speed is
    // not varied.
    float factor = random.Range(0.25f, 2.0f);
    moveVector = glm::vec3(moveSpeed.x * (factor * sign), moveSpeed.y, 0);
    eng::Ref<eng::Image> img(&image);
    Utils::Util::Invoke(
        this,
        [this, img] {
            glm::vec4 from = img->color, to = from;
            to.a = 0;
            // Longer than the emoji lives: by default the fade starts at 0.5 s and would end at
            // 2.1 s, but the emoji goes at 1 s.
            fadeTween = eng::Tween::Color(img->Life(), from, to, disappearTime * 1.6f,
                                          [img](glm::vec4 c) { img->color = c; });
        },
        startDisappearTime);
    // Found by name, so the string must match the one registered in Reflect.
    Invoke("OnDestroyed", disappearTime);
}

void EmojiPopup::Update() {
    float dt = GetWorld().time.deltaTime;
    eng::Transform& t = GetTransform();
    t.SetPosition(t.Position() + moveVector * dt);
    // Loses about 30% of its speed per second, in proportion to what is left, so it slows without
    // turning back.
    moveVector -= moveVector * (dt * 0.3f);
}

void EmojiPopup::OnDestroyed() {
    // Cut off where it stands: the emoji goes before its fade would end.
    if (fadeTween.IsActive()) fadeTween.Kill();
    GetWorld().Destroy(&Owner());
}

}  // namespace UI
