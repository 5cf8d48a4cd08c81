// SinkWhenPassed: once the character has run past a track object, the object's visible
// parts drop into the track, so a gate or wall just passed never stands between the
// camera and the character. Only the children move: the object itself, its collider and
// its component state stay as they are.
#pragma once
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Feedback {

class SinkWhenPassed : public eng::Component {
public:
    float passMargin = 0.4f;  // units past the object's own z before it sinks
    float depth = 4;          // units the parts drop
    float duration = 0.2f;    // seconds

    bool Sunk() const { return sunk_; }

    void OnStart() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<SinkWhenPassed>& t) {
        t.Field("passMargin", &SinkWhenPassed::passMargin)
            .Field("depth", &SinkWhenPassed::depth)
            .Field("duration", &SinkWhenPassed::duration);
    }

private:
    eng::Ref<eng::Transform> player_;
    bool sunk_ = false;
};

}  // namespace Feedback
