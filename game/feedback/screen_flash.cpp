#include "game/feedback/screen_flash.hpp"

#include <algorithm>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/player.hpp"

namespace Feedback {

void ScreenFlash::OnStart() {
    edges_.layer.Capture(edges.Get());
    full_.layer.Capture(full.Get());
    started_ = true;
    Apply(edges_);
    Apply(full_);
}

void ScreenFlash::Flash(FlashLayer layer, glm::vec4 colour, float duration) {
    Running& r = At(layer);
    r.colour = colour;
    r.duration = r.left = std::max(duration, 0.0f);
    // A flash asked for before the first frame (the same frame the level starts) still
    // shows: the overlays are taken when the component starts.
    if (started_) Apply(r);
}

float ScreenFlash::Running::Strength() const {
    return duration > 0 ? std::clamp(colour.a, 0.0f, 1.0f) * left / duration : 0.0f;
}

float ScreenFlash::Strength(FlashLayer layer) const { return At(layer).Strength(); }

void ScreenFlash::Apply(Running& r) { r.layer.Show(r.Strength(), glm::vec3(r.colour)); }

void ScreenFlash::Update() {
    const float dt = GetWorld().time.deltaTime;
    for (Running* r : {&edges_, &full_}) {
        if (r->left <= 0) continue;
        r->left = std::max(r->left - dt, 0.0f);
        Apply(*r);
    }
}

// Asked when the pickup goes away: the character standing on it is what took it. (Its
// own trigger report cannot tell: a pickup that removes itself gets no further reports.)
void FlashOnPickup::OnDestroy() {
    const auto* own = Owner().GetComponent<eng::Collider>();
    const auto* player = GetWorld().FirstListedActive<Core::Player>();
    // A character going away itself (the level unloading) takes nothing.
    if (!own || !player || !player->IsAlive() || player->Owner().DestroyRequested() ||
        !player->Collider() || !own->Overlaps(*player->Collider()))
        return;
    if (auto* flash = GetWorld().FirstListedActive<ScreenFlash>())
        flash->Flash(layer, color, duration);
}

}  // namespace Feedback
