#include "engine/platform/pause.hpp"

#include "engine/data/prefab.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"

namespace eng {

PauseControl::~PauseControl() {
    if (SceneObject* o = overlay_.Get()) world_.Destroy(o);
}

bool PauseControl::SetAway(bool away) {
    bool was = Held();
    away_ = away;
    return Apply(was);
}

bool PauseControl::SetPaused(bool paused) {
    if (paused == paused_) return false;
    bool was = Held();
    paused_ = paused;
    Trace::Emit("pause", {{"paused", paused}});
    ShowOverlay(paused);
    return Apply(was);
}

bool PauseControl::Apply(bool wasHeld) {
    bool held = Held();
    if (held == wasHeld) return false;
    // Keys and fingers held when the game stops would otherwise stay down for ever.
    if (held) world_.Get<Input>().ReleaseAll();
    world_.RaiseBackground(held);
    return true;
}

bool PauseControl::PauseAsked() const { return world_.Get<Input>().GetKeyDown(Key::Escape); }

void PauseControl::ShowOverlay(bool show) {
    if (!show) {
        // Gone from the next layout on; destroyed with the next frame's deferred work.
        if (SceneObject* o = overlay_.Get()) world_.Destroy(o);
        overlay_.Reset();
        return;
    }
    if (overlay_) return;
    std::string error;
    auto prefab = world_.Get<PrefabCache>().Load(OVERLAY_PREFAB, error);
    SceneObject* o = prefab ? InstantiatePrefab(world_, *prefab) : nullptr;
    if (!o) {
        // The pause still holds the game; it only has nothing to show.
        if (!overlayMissingTold_)
            Log::Warning(std::string("pause: no overlay to show (") + OVERLAY_PREFAB +
                         (error.empty() ? "" : ": " + error) + ")");
        overlayMissingTold_ = true;
        return;
    }
    overlay_ = Ref<SceneObject>(o);
}

void PauseControl::DrawStill() {
    world_.Get<UiSystem>().Layout();
    world_.Get<Renderer>().Backend().Render(world_);
}

}  // namespace eng
