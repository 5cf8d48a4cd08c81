// BarTargetMarker: shows on the evolution bar where the partner's form lies, so the
// player sees which way to steer the bar: a marker above the bar at the middle of the
// partner's band and, optionally, a highlight over the whole band.
#pragma once
#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class RectTransform;
}

namespace UI {

class BarTargetMarker : public eng::Component {
public:
    eng::Ref<eng::RectTransform> marker;  // placed at the band's middle
    eng::Ref<eng::RectTransform> band;    // stretched over the band (may be none)

    // The band of the partner's form, as fractions of the bar (0 at the lowest rate).
    float BandStart() const { return bandStart_; }
    float BandEnd() const { return bandEnd_; }

    void OnStart() override;

    static void Reflect(eng::TypeBuilder<BarTargetMarker>& t) {
        t.Field("marker", &BarTargetMarker::marker).Field("band", &BarTargetMarker::band);
    }

private:
    float bandStart_ = 0, bandEnd_ = 0;
};

}  // namespace UI
