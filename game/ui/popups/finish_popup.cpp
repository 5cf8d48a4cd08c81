/*
 * The popup prepares a hidden verdict when created and waits for the player to report the mood of
 * the ending. That report picks the wording and the emoji, fades and punches the text in, and
 * starts a routine that spawns emojis in rounds over both characters. Each emoji is placed in
 * screen space, scattered around the projected head position.
 */
#include "game/ui/popups/finish_popup.hpp"

#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/render.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/player.hpp"
#include "game/ui/emoji_popup.hpp"
#include "game/utils/util.hpp"

namespace UI::Popups {

using Core::Mood;

// The base class sets up first. The handler added here is removed again in OnDestroy, so the
// player does not call a popup that is gone.
void FinishPopup::OnCreate() {
    StatePopup::OnCreate();
    eng::World& world = GetWorld();
    beloved = eng::Ref<Core::Beloved>(world.FindObjectOfType<Core::Beloved>());
    player = eng::Ref<Core::Player>(world.FindObjectOfType<Core::Player>());
    player->OnEmotionsDisplayed.Add(this, &FinishPopup::OnPlayerEmotions);
    // The verdict is there from the start, just invisible.
    messageText->color *= Utils::Util::WhiteTransparent;
    playerT = eng::Ref<eng::Transform>(&player->GetTransform());
    belovedT = eng::Ref<eng::Transform>(&beloved->GetTransform());
    mainCamera = eng::Ref<eng::Camera>(eng::Camera::Main());
}

void FinishPopup::OnPlayerEmotions(Mood mood) {
    const eng::PrefabRef<EmojiPopup>* emoji = nullptr;
    const char* verdict = "";
    switch (mood) {
        case Mood::Love:
            emoji = &loveEmojiPrefab;
            verdict = "PERFECT!";
            break;
        case Mood::NotBad:
            emoji = &notBadEmojiPrefab;
            verdict = "NOT BAD!";
            break;
        case Mood::Sadness:
            emoji = &sadnessEmojiPrefab;
            verdict = "TOO BAD";
            break;
    }
    // Still null if the mood matched no case; leaving here keeps the text hidden and spawns
    // nothing.
    if (!emoji) return;
    eng::Text& text = *messageText;
    text.text = verdict;
    eng::Trace::Emit("verdict", {{"text", verdict}});
    StartRoutine(SpawnEmojis(*emoji));
    eng::Ref<eng::Text> label(&text);
    // Only alpha changes in the target, so the text keeps its present red, green and blue while it
    // fades in.
    glm::vec4 to = text.color;
    to.a = 1;
    eng::Tween::Color(text.Life(), text.color, to, 0.7f,
                      [label](glm::vec4 c) { label->color = c; });
    eng::Tween::PunchScale(text.GetTransform(), glm::vec3(1.2f), 0.7f, 2, 1);
}

// The prefab reference is copied because the routine outlives the call that started it. Head
// positions are read anew in each round, so emojis follow characters that move. A count of 3 gives
// six emojis and three light haptic pulses.
eng::Routine FinishPopup::SpawnEmojis(eng::PrefabRef<EmojiPopup> emojiPrefab) {
    for (int i = 0; i < emojiCount; ++i) {
        CreateEmoji(emojiPrefab, player->HeadPosition());
        CreateEmoji(emojiPrefab, beloved->HeadPosition());
        GetWorld().haptics.Play(eng::HapticKind::Light);
        co_await eng::Seconds{emojiSpawnDelay};
    }
}

void FinishPopup::CreateEmoji(const eng::PrefabRef<EmojiPopup>& emojiPrefab, glm::vec3 position) {
    // The local zero position is only a start; the screen position set below replaces it.
    eng::Placement at{&*emojiParent, glm::vec3(0), glm::quat(1, 0, 0, 0)};
    EmojiPopup* emoji = eng::Instantiate(emojiPrefab, at);
    if (!emoji)
        throw eng::NullReference("the emoji \"" + emojiPrefab.Name() + "\" could not be created");
    glm::vec3 screen = mainCamera->WorldToScreenPoint(position);
    eng::Random& random = GetWorld().random;
    // Drawn in separate statements to fix the order of the two draws, which C++ leaves open
    // between arguments of one call.
    float r1 = random.Range(-2.5f, 2.5f);
    float r2 = random.Range(-2.5f, 2.5f);
    // The scatter reaches 37.5 to each side and 75 up or down. Draws of 1 and -2, for example,
    // shift the emoji by 15 and -60.
    glm::vec3 placed(screen.x + r1 * 15, screen.y + r2 * 30, 0);
    emoji->GetTransform().SetPosition(placed);
    eng::Trace::Emit("emoji", {{"emoji", emojiPrefab.Name()}, {"x", placed.x}, {"y", placed.y}});
}

void FinishPopup::OnDestroy() {
    StatePopup::OnDestroy();
    // The player can be destroyed before the popup, so the reference is resolved again before the
    // handler is removed.
    if (Core::Player* p = player.Get())
        p->OnEmotionsDisplayed.Remove(this, &FinishPopup::OnPlayerEmotions);
}

}  // namespace UI::Popups
