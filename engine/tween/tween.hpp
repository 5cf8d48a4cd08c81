// Tweens: time-based changes of a value, stepped with scaled game time in phase Tweens.
// Every tween is bound to an owner (the object whose value it changes): when the owner
// is destroyed the tween is dropped without touching it. The start value is taken when
// the tween is created, unless From() gives one (applied at once).
//
// The default ease is OutQuad (fast start, gentle end). Loops: SetLoops(-1, Yoyo) runs
// forward, back, forward, ... without end; a pass hands its leftover time to the next.
//
//   auto h = Tween::Move(t, target, 2.1f);
//   Tween::Float(owner, 0, 1, 0.4f, [img](float v) { img->fillAmount = v; });
//   h.Kill();  // stops where it stands, not completed
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/loop/world.hpp"
#include "engine/object/transform.hpp"

namespace eng {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InSine, OutSine, InOutSine,
    OutBack, OutElastic, OutBounce,
};
constexpr Ease DEFAULT_EASE = Ease::OutQuad;
float ApplyEase(Ease ease, float t);  // t in [0, 1]
// For data files: "OutQuad" -> Ease::OutQuad; false for an unknown name.
bool EaseFromName(const std::string& name, Ease& out);

enum class LoopType { Restart, Yoyo };

struct TweenState;

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<TweenState> s) : state_(std::move(s)) {}
    bool IsActive() const;  // created, not finished and not killed
    // Stops the tween; with `complete`, jumps to its end value first.
    void Kill(bool complete = false);
    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: endless
    TweenHandle& OnComplete(std::function<void()> cb);
    float Elapsed() const;

private:
    std::shared_ptr<TweenState> state_;
};

class Tweens : public Service {
public:
    explicit Tweens(World& world);
    ~Tweens() override;
    TweenHandle Add(std::shared_ptr<TweenState> state);
    void Step(float dt);  // phase Tweens, with scaled delta time
    size_t ActiveCount() const;

private:
    World& world_;
    std::vector<std::shared_ptr<TweenState>> tweens_;
    int hook_ = 0;
};

namespace Tween {
// A float from `from` to `to`; `set` receives every value.
TweenHandle Float(const LifePtr& owner, float from, float to, float duration, std::function<void(float)> set);
// A colour (RGBA) from `from` to `to`.
TweenHandle Color(const LifePtr& owner, glm::vec4 from, glm::vec4 to, float duration, std::function<void(glm::vec4)> set);
// Transform tweens (the transform's object is the owner).
TweenHandle Move(Transform& t, glm::vec3 worldTarget, float duration);
TweenHandle MoveY(Transform& t, float worldY, float duration);
TweenHandle LocalMoveX(Transform& t, float localX, float duration, std::optional<float> fromX = std::nullopt);
// Euler angles in degrees, each axis the short way round.
TweenHandle Rotate(Transform& t, glm::vec3 worldEuler, float duration);
TweenHandle LocalRotate(Transform& t, glm::vec3 localEuler, float duration);
// Turns to look at a world point.
TweenHandle LookAt(Transform& t, glm::vec3 worldTarget, float duration, glm::vec3 up = {0, 1, 0});
// Swings the local scale out by `punch` and back to where it was, `vibrato` times;
// elasticity 0..1 says how far it swings back past the start.
TweenHandle PunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
}  // namespace Tween

}  // namespace eng
