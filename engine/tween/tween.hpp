// Tweens: time-based changes of a value, stepped with scaled game time in phase Tweens
// (a time scale of 0 holds them). Every tween is bound to an owner (the object whose
// value it changes): when the owner is destroyed the tween is dropped without touching
// it again. The start value is taken when the tween is created; LocalMoveX's fromX is a
// start value of its own, written to the target at once.
//
// The default ease is OutQuad (fast start, gentle end). Loops: SetLoops(n) runs n passes
// (-1: without end); with Yoyo every other pass runs backwards (forward, back, forward,
// ...), the ease applying to each pass in its own direction. A pass hands its leftover
// time to the next, so a loop keeps its rhythm whatever the frame rate.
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
#include "engine/tween/inline_function.hpp"

namespace eng {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack,
    OutElastic,
    OutBounce,
};
constexpr Ease DEFAULT_EASE = Ease::OutQuad;
float ApplyEase(Ease ease, float t);  // t in [0, 1]; every ease gives exactly 0 at 0 and 1 at 1
// For data files: "OutQuad" -> Ease::OutQuad; false for an unknown name.
bool EaseFromName(const std::string& name, Ease& out);
const char* EaseName(Ease ease);

enum class LoopType { Restart, Yoyo };

struct TweenState;

// What a tween calls: kept in place (a lambda of up to 48 bytes of captures), so that
// starting a tween allocates nothing; a larger one still works.
using TweenCallback = InlineFunction<void(), 48>;
template <class V>
using TweenSetter = InlineFunction<void(V), 48>;

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<TweenState> s) : state_(std::move(s)) {}
    bool IsActive() const;  // created, not finished, not killed, and its owner lives
    // Stops the tween. Without `complete` the value stays where it stands; with it the
    // tween writes the value it would end on (an endless loop: its end value) and calls
    // OnComplete. Safe from inside the tween's own setter or OnComplete.
    void Kill(bool complete = false);
    TweenHandle& SetEase(Ease ease);
    // Number of passes (0 and 1 both mean once); -1: without end.
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Called once when the last pass ends (never for an endless loop, unless Kill(true)).
    TweenHandle& OnComplete(TweenCallback cb);
    float Elapsed() const;  // seconds of game time run, over all passes

private:
    std::shared_ptr<TweenState> state_;
};

// The running tweens of a world; created on first use through world.Get<Tweens>().
// A tween made during a frame before phase Tweens (in Update or a routine) takes its
// first step in that frame; one made during phase Tweens (from a setter or OnComplete)
// or after it takes its first step in the next frame.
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
    bool stepping_ = false;
};

namespace Tween {
// A float from `from` to `to`; `set` receives every value. An empty owner binds the
// tween to nothing: it then runs until it ends or is killed.
TweenHandle Float(const LifePtr& owner, float from, float to, float duration,
                  TweenSetter<float> set);
// A colour (RGBA) from `from` to `to`; fades of alpha are colour tweens too.
TweenHandle Color(const LifePtr& owner, glm::vec4 from, glm::vec4 to, float duration,
                  TweenSetter<glm::vec4> set);
// Transform tweens (the transform's object is the owner).
TweenHandle Move(Transform& t, glm::vec3 worldTarget, float duration);
// World y only; x and z stay free for others to move.
TweenHandle MoveY(Transform& t, float worldY, float duration);
// Local x only (UI elements under their canvas); fromX, when given, is written at once.
TweenHandle LocalMoveX(Transform& t, float localX, float duration,
                       std::optional<float> fromX = std::nullopt);
// Euler angles in degrees, each axis the short way round.
TweenHandle Rotate(Transform& t, glm::vec3 worldEuler, float duration);
TweenHandle LocalRotate(Transform& t, glm::vec3 localEuler, float duration);
// Turns to look at a world point (as seen from where the transform stands at creation).
TweenHandle LookAt(Transform& t, glm::vec3 worldTarget, float duration, glm::vec3 up = {0, 1, 0});
// Swings the local scale out by `punch` and back to where it was, `vibrato` times;
// elasticity 0..1 says how far it swings back past the start. Ends exactly at the start.
TweenHandle PunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato = 10,
                       float elasticity = 1);
}  // namespace Tween

}  // namespace eng
