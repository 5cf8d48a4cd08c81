/*
 * Each factory captures a start and an end value in a lambda that maps progress p to a written
 * value, and hands it to the world's Tweens service, which calls it from its later steps.
 * Transform tweens pass through StartOn, which binds them to the transform's life and its object's
 * world; tweens of a plain value pass through Value, which uses the current world. A request that
 * is refused returns an empty handle, on which chained setters do nothing.
 */
#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"
#include "engine/object/block_pool.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/tween/tween_state.hpp"

namespace eng {

namespace {

// Written so that p = 0 gives exactly a and p = 1 exactly b.
template <class V>
V Mix(const V& a, const V& b, float p) {
    // p is not clamped, so a p past 1 carries the value past b: from 0 to 10, p = 1.1 gives 11.
    return a * (1 - p) + b * p;
}

// fmod keeps the sign of its input, so both corrections are needed: 350 becomes -10 and -350
// becomes 10. Exactly 180 or -180 stays as it is.
float ShortestDelta(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

glm::vec3 ShortestDelta(const glm::vec3& from, const glm::vec3& to) {
    return {ShortestDelta(to.x - from.x), ShortestDelta(to.y - from.y),
            ShortestDelta(to.z - from.z)};
}

// Offset of a punch at progress p, as a share of the punch vector: `vibrato` swings
// out, each followed by a swing back past the start of `elasticity` times its size,
// the swings shrinking evenly towards the end.
float PunchOffset(float p, int vibrato, float elasticity) {
    // The negated test also catches NaN. Both ends return exactly 0.
    if (!(p > 0) || p >= 1) return 0;
    const int halves = 2 * vibrato;
    float x = p * static_cast<float>(halves);
    // With vibrato 2 there are 4 halves: p = 0.375 gives x = 1.5, so k = 1, local = 0.5 and size =
    // 0.75. An odd k swings back, so elasticity 1 gives -0.75. The min keeps k on the last half if
    // rounding brings x up to halves.
    int k = std::min(static_cast<int>(x), halves - 1);
    float local = x - static_cast<float>(k);
    float size = 1 - static_cast<float>(k) / static_cast<float>(halves);
    if (k % 2 == 1) size *= -elasticity;
    return size * std::sin(local * 3.14159265358979f);
}

using Apply = decltype(TweenState::apply);

// Add only queues the state, so ease, loops and OnComplete set on the returned handle straight
// away still apply to the first step.
TweenHandle Start(World& world, const LifePtr& owner, std::string label, float duration,
                  Apply apply) {
    auto s = std::allocate_shared<TweenState>(PoolAllocator<TweenState>{});
    s->owner = owner;
    s->label = std::move(label);
    s->duration = duration;
    s->apply = std::move(apply);
    return world.Get<Tweens>().Add(std::move(s));
}

// The lambdas passed in hold a raw Transform pointer. They rely on the owner set here: it is
// checked before every call of apply.
TweenHandle StartOn(Transform& t, float duration, Apply apply) {
    SceneObject& o = t.Object();
    if (!o.IsAlive()) return {};
    return Start(o.GetWorld(), t.Life(), o.Name(), duration, std::move(apply));
}

}  // namespace

namespace Tween {

namespace {
// A value from `from` to `to`, handed to `set` at every step.
template <class V>
TweenHandle Value(const char* kind, const LifePtr& owner, V from, V to, float duration,
                  TweenSetter<V> set) {
    if (!set) {
        Log::Error(std::string("Tween::") + kind + " needs a setter");
        return {};
    }
    // An empty owner is allowed and binds to nothing; only an owner that is already dead refuses
    // the tween.
    if (owner && !owner->alive) return {};
    return Start(World::Current(), owner, "", duration,
                 [from, to, set = std::move(set)](float p) { set(Mix(from, to, p)); });
}
}  // namespace

TweenHandle Float(const LifePtr& owner, float from, float to, float duration,
                  TweenSetter<float> set) {
    return Value("Float", owner, from, to, duration, std::move(set));
}

TweenHandle Color(const LifePtr& owner, glm::vec4 from, glm::vec4 to, float duration,
                  TweenSetter<glm::vec4> set) {
    return Value("Color", owner, from, to, duration, std::move(set));
}

TweenHandle Move(Transform& t, glm::vec3 worldTarget, float duration) {
    glm::vec3 from = t.Position();
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, worldTarget](float p) {
        tp->SetPosition(Mix(from, worldTarget, p));
    });
}

TweenHandle MoveY(Transform& t, float worldY, float duration) {
    float from = t.Position().y;
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, worldY](float p) {
        // Read again at every step, so that what others wrote to x and z since the last one is
        // kept.
        glm::vec3 pos = tp->Position();
        pos.y = Mix(from, worldY, p);
        tp->SetPosition(pos);
    });
}

TweenHandle LocalMoveX(Transform& t, float localX, float duration, std::optional<float> fromX) {
    // Must come before `from` is read below, so that the tween starts at fromX.
    if (fromX && t.Object().IsAlive()) {
        glm::vec3 pos = t.LocalPosition();
        pos.x = *fromX;
        t.SetLocalPosition(pos);
    }
    float from = t.LocalPosition().x;
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, localX](float p) {
        glm::vec3 pos = tp->LocalPosition();
        pos.x = Mix(from, localX, p);
        tp->SetLocalPosition(pos);
    });
}

TweenHandle Rotate(Transform& t, glm::vec3 worldEuler, float duration) {
    glm::vec3 from = t.EulerAngles();
    // The end may lie outside 0..360 on purpose: from 350 to 10 the delta is 20 and the end 370,
    // so Mix turns 20 degrees forward and not 340 back.
    glm::vec3 to = from + ShortestDelta(from, worldEuler);
    Transform* tp = &t;
    return StartOn(t, duration,
                   [tp, from, to](float p) { tp->SetRotation(QuatFromEuler(Mix(from, to, p))); });
}

TweenHandle LocalRotate(Transform& t, glm::vec3 localEuler, float duration) {
    glm::vec3 from = t.LocalEulerAngles();
    glm::vec3 to = from + ShortestDelta(from, localEuler);
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, to](float p) {
        tp->SetLocalRotation(QuatFromEuler(Mix(from, to, p)));
    });
}

TweenHandle LookAt(Transform& t, glm::vec3 worldTarget, float duration, glm::vec3 up) {
    glm::quat from = t.Rotation();
    glm::vec3 dir = worldTarget - t.Position();
    // Standing on the point itself there is nothing to turn to.
    glm::quat to = glm::length(dir) > 1e-6f ? LookRotation(dir, up) : from;
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, to](float p) {
        // The ends are written without slerp, so they are exact, and a p outside 0..1 is held at
        // them.
        if (p <= 0)
            tp->SetRotation(from);
        else if (p >= 1)
            tp->SetRotation(to);
        else
            tp->SetRotation(glm::slerp(from, to, p));
    });
}

TweenHandle PunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato,
                       float elasticity) {
    glm::vec3 from = t.LocalScale();
    // At least one swing: PunchOffset divides by twice this number.
    vibrato = std::max(vibrato, 1);
    // clamp would let NaN through, so a value that is not finite becomes 1.
    elasticity = std::isfinite(elasticity) ? std::clamp(elasticity, 0.0f, 1.0f) : 1.0f;
    Transform* tp = &t;
    return StartOn(t, duration, [tp, from, punch, vibrato, elasticity](float p) {
        tp->SetLocalScale(from + punch * PunchOffset(p, vibrato, elasticity));
    });
}

}  // namespace Tween

}  // namespace eng
