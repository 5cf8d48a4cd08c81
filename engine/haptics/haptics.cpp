#include "engine/haptics/haptics.hpp"

#include "engine/log/trace.hpp"

namespace eng {

const char* HapticKindName(HapticKind k) {
    switch (k) {
        case HapticKind::Light:
            return "light";
        case HapticKind::Medium:
            return "medium";
        case HapticKind::Selection:
            return "selection";
        case HapticKind::Success:
            return "success";
        case HapticKind::Failure:
            return "failure";
    }
    return "?";
}

// The requests are recorded while the game plays; their room is taken here, with the rest
// of the world, rather than as the ring fills.
Haptics::Haptics() : backend_(std::make_unique<RecordingHaptics>()) { requests_.ReserveAll(); }

void Haptics::Play(HapticKind kind) {
    if (requests_.size() < 100000) requests_.push_back({kind, enabled_});
    Trace::Emit("haptic", {{"kind", HapticKindName(kind)}, {"played", enabled_}});
    if (enabled_ && backend_) backend_->Play(kind);
}

}  // namespace eng
