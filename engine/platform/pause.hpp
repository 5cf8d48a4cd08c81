// Holding the game: the platform's reasons (a minimised or unfocused window, a hidden
// page) and the player's own pause (Escape) stop the game the same way. While held no
// frame runs, so game time, routines, tweens and physics stand exactly still; the
// background hook tells the components once when the hold begins and once when it ends
// (settings are saved, sound pauses). The game runs again only when no reason is left.
//
// The player's pause also shows a small overlay (content/prefabs/ui/pause_overlay.json)
// over the scene as it stood; DrawStill() redraws both without running any game code.
// The platform resumes on a tap, a click or a key, and keeps that press from the game.
#pragma once
#include <string>

#include "engine/loop/world.hpp"
#include "engine/object/ref.hpp"

namespace eng {

class PauseControl {
public:
    static constexpr const char* OVERLAY_PREFAB = "ui/pause_overlay";

    explicit PauseControl(World& world) : world_(world) {}
    ~PauseControl();
    PauseControl(const PauseControl&) = delete;
    PauseControl& operator=(const PauseControl&) = delete;

    // Each returns true when the hold as a whole began or ended.
    bool SetAway(bool away);
    bool SetPaused(bool paused);

    bool Away() const { return away_; }
    bool Paused() const { return paused_; }
    bool Held() const { return away_ || paused_; }

    // True after a frame in which Escape went down: the player asks for the pause.
    bool PauseAsked() const;
    // The scene as it stands and the overlay, laid out and drawn; no game code runs.
    void DrawStill();

private:
    bool Apply(bool wasHeld);
    void ShowOverlay(bool show);

    World& world_;
    bool away_ = false, paused_ = false;
    Ref<SceneObject> overlay_;
    bool overlayMissingTold_ = false;
};

}  // namespace eng
