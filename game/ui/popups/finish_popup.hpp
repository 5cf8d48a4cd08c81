// FinishPopup: the panel of the finish. When the character shows its mood it announces
// the verdict and releases pairs of emojis over the heads of the character and its partner.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/prefab.hpp"
#include "engine/object/ref.hpp"
#include "engine/routine/routine.hpp"
#include "game/core/game_types_enums.hpp"
#include "game/ui/emoji_popup.hpp"
#include "game/ui/popups/state_popup.hpp"

namespace eng {
class Text;
class Camera;
}  // namespace eng
namespace Core {
class Player;
class Beloved;
}  // namespace Core

namespace UI::Popups {

class FinishPopup : public StatePopup {
public:
    void OnCreate() override;
    void OnDestroy() override;

    static void Reflect(eng::TypeBuilder<FinishPopup>& t) {
        ReflectPopup(t);
        t.Field("loveEmojiPrefab", &FinishPopup::loveEmojiPrefab);
        t.Field("notBadEmojiPrefab", &FinishPopup::notBadEmojiPrefab);
        t.Field("sadnessEmojiPrefab", &FinishPopup::sadnessEmojiPrefab);
        t.Field("messageText", &FinishPopup::messageText)
            .Field("emojiParent", &FinishPopup::emojiParent);
        t.Field("emojiSpawnDelay", &FinishPopup::emojiSpawnDelay)
            .Field("emojiCount", &FinishPopup::emojiCount);
    }

    eng::PrefabRef<EmojiPopup> loveEmojiPrefab;
    eng::PrefabRef<EmojiPopup> notBadEmojiPrefab;
    eng::PrefabRef<EmojiPopup> sadnessEmojiPrefab;
    eng::Ref<eng::Text> messageText;
    eng::Ref<eng::Transform> emojiParent;
    float emojiSpawnDelay = 0.07f;
    int emojiCount = 10;

private:
    void OnPlayerEmotions(Core::Mood mood);
    eng::Routine SpawnEmojis(eng::PrefabRef<EmojiPopup> emojiPrefab);
    void CreateEmoji(const eng::PrefabRef<EmojiPopup>& emojiPrefab, glm::vec3 position);

    eng::Ref<eng::Transform> belovedT;
    eng::Ref<eng::Transform> playerT;
    eng::Ref<Core::Player> player;
    eng::Ref<Core::Beloved> beloved;
    eng::Ref<eng::Camera> mainCamera;
};

}  // namespace UI::Popups
