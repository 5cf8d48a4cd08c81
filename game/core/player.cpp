/*
 * Moves the character each frame while the game is Playing, turns a rate between 0 and 1 into a
 * form, and plays the scripted ending. State changes drive it: Playing starts the running
 * animation, and Finish starts a chain of routines that walks to the partner, pays any reward and
 * sets Win or Lose. Rate changes pass through SetEvolutionRate, which may start a form change or,
 * at zero, end the run. A form change shares its handle and fadingForm_ with the next one, which
 * stops it and tidies up. OnCreate must come before OnStart, whose first rate needs the form
 * count.
 */
#include "game/core/player.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/data/prefab_reuse.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tween.hpp"
#include "game/core/beloved.hpp"
#include "game/core/character_animation_controller.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/core/triggerables/spawn_effect.hpp"

namespace Core {

namespace {
constexpr float APPROACH_SECONDS = 2.1f;
constexpr float TURN_SECONDS = 1.1f;
// Scales the target position itself, measured from the world origin, not the distance left to
// walk: a target z of 100 becomes 96 wherever the character stands.
constexpr float SAD_STOP_FRACTION = 0.96f;
constexpr float SAD_APPROACH_MULTIPLIER = 0.6f;
constexpr float KISS_SHARE_BEFORE_HUG = 0.8f;
constexpr int LOVE_REWARD = 300;
constexpr int NOT_BAD_REWARD = 100;
constexpr float EFFECT_LINGER_SECONDS = 0.5f;
constexpr float DISSOLVE_START = 0.9f;
constexpr float DISSOLVE_FIRST_ELAPSED = 0.1f;
// Holds the old form's dissolve behind the new form's, so the two overlap: halfway through, the
// old one is at 0.35 and the new one at 0.5.
constexpr float OLD_FORM_DISSOLVE_LAG = 0.15f;
}  // namespace

void Player::Reflect(eng::TypeBuilder<Player>& t) {
    t.Field("moveSpeed", &Player::moveSpeed)
        .Field("shapesByForm", &Player::shapesByForm)
        .Field("transitionDuration", &Player::transitionDuration)
        .Field("startingEvolutionRate", &Player::startingEvolutionRate)
        .Field("headTransform", &Player::headTransform)
        .Field("hipsterYOffset", &Player::hipsterYOffset)
        .Field("greekYOffset", &Player::greekYOffset)
        .Field("animationControllers", &Player::animationControllers)
        .Field("positiveCollectablePsPrefab", &Player::positiveCollectablePsPrefab)
        .Field("negativeCollectablePsPrefab", &Player::negativeCollectablePsPrefab)
        .Method("Die", &Player::Die);
}

// --- creation and running ---------------------------------------------------------------

void Player::OnCreate() {
    // The lookups are not checked here. The input, level, finish line and partner references go
    // through eng::Need where they are used.
    eng::World& world = GetWorld();
    inputController = world.FindObjectOfType<InputController>();
    beloved = world.FindObjectOfType<Beloved>();
    finishLine = world.FindObjectOfType<Triggerables::FinishLine>();
    mainRb = Owner().GetComponent<eng::RigidBody>();
    collider_ = Owner().GetComponent<eng::Collider>();
    levelManager = world.FindObjectOfType<LevelManager>();
    totalFormCount_ = eng::EnumCount<EvolutionForm>();
}

void Player::OnStart() {
    // Before the first dissolve, so that a gate in the run gathers nothing.
    for (const FormShape& s : shapesByForm) s.GatherFollowers();
    // The same for the pickups' effects: the first of a run then builds nothing either.
    Triggerables::PrepareEffects(GetWorld(),
                                 {&positiveCollectablePsPrefab, &negativeCollectablePsPrefab});
    // Finish hands the character over to the ending routine; states other than Finish and Playing
    // change nothing here.
    GameManager::Instance()->SubscribeToStateChange(this, &Player::OnStateChange);
    // With init still false, this first form appears at once, without a dissolve. The default 0.25
    // with six forms gives form 1.
    SetEvolutionRate(startingEvolutionRate);
}

void Player::OnStateChange(GameState state) {
    if (state == GameState::Finish)
        StartRoutine(FinishCoroutine());
    else if (state == GameState::Playing)
        ChangeAnimState(AnimationType::Running);
}

glm::vec3 Player::HeadPosition() const {
    return eng::Need(headTransform.Get(), "headTransform").Position();
}

void Player::SkipAhead(float distance) {
    eng::Transform& t = GetTransform();
    const glm::vec3 f = t.Forward();
    t.SetPosition(t.Position() + f * distance);
    distancePassed_ += f.z * distance;
}

void Player::Update() {
    // Outside Playing the transform is left alone, so the tweens of the finish approach are not
    // overwritten each frame.
    if (GameManager::Instance()->State() != GameState::Playing) return;
    eng::Transform& t = GetTransform();
    const float dt = GetWorld().time.deltaTime;
    const glm::vec3 f = t.Forward();
    const float step = moveSpeed * dt;
    // Only the z part of the run counts as distance, here and in SkipAhead; sideways steering adds
    // nothing.
    distancePassed_ += f.z * step;

    const glm::vec3 p = t.Position();
    const InputController& input = eng::Need(inputController.Get(), "the level's InputController");
    const LevelManager& level = eng::Need(levelManager.Get(), "the level's LevelManager");
    // The bounds mirror each other about x = 0: a limit of 3 with an offset of 0.5 gives -2.5 and
    // 2.5.
    const float leftBound = level.WidthOffset() - level.XMoveLimit();
    const float rightBound = level.XMoveLimit() - level.WidthOffset();

    // A swipe towards a reached bound or a blocked side does not count as steering, and the
    // character simply runs on.
    bool steer = false;
    if (input.SwipingLeft() && p.x > leftBound && !LeftMovementBlocked)
        steer = true;
    else if (input.SwipingRight() && p.x < rightBound && !RightMovementBlocked)
        steer = true;

    glm::vec3 next;
    if (!steer) {
        moving = false;
        next = p + f * step;
    } else {
        // A direction only; the sideways speed is moveSpeed times the swipe strength, applied to x
        // below.
        velocity = input.SwipingRight() ? t.Right() : -t.Right();
        float x = p.x + velocity.x * (moveSpeed * input.SwipeStrength() * dt);
        // std::clamp needs lo <= hi; a track narrower than twice the margin pins the
        // character to the centre line instead of being undefined.
        x = leftBound <= rightBound ? std::clamp(x, leftBound, rightBound) : 0.0f;
        moving = true;
        // While steering, x comes from the swipe alone, and the forward step still moves y and z
        // at full speed.
        next = {x, p.y + f.y * step, p.z + f.z * step};
    }
    t.SetPosition(next);
    TraceRun();
}

// One line a second while running, for replays and level tuning.
void Player::TraceRun() {
    traceClock_ += GetWorld().time.deltaTime;
    if (traceClock_ < 1.0f) return;
    // Subtracting keeps the remainder, so the lines do not drift: a clock at 1.02 starts the next
    // second at 0.02. The clock runs on even when tracing is off.
    traceClock_ -= 1.0f;
    if (!eng::Trace::Active()) return;
    const glm::vec3 p = GetTransform().Position();
    eng::Trace::Emit("player", {{"x", p.x}, {"y", p.y}, {"z", p.z}, {"distance", distancePassed_}});
}

// --- evolution ------------------------------------------------------------------------

void Player::SetEvolutionRate(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    // Read before CheckEvolutionForm, because applying the first form sets init.
    const bool animate = init;
    evolutionRate = value;
    CheckEvolutionForm(animate);
    if (eng::Trace::Active())
        eng::Trace::Emit("rate",
                         {{"rate", evolutionRate}, {"form", eng::EnumName(CurrentEvolutionForm)}});
    // Raised last, with the clamped rate, even when the form stayed the same or the rate reached
    // zero and Die has already run.
    if (OnEvolutionRateChanged.HasSubscribers()) OnEvolutionRateChanged.Raise(evolutionRate);
}

void Player::CheckEvolutionForm(bool animateEvolution) {
    // The clamp makes zero reachable from any larger drop: a rate of 0.05 lowered by 0.07 ends the
    // run. The form stays as it was.
    if (evolutionRate <= 0) {
        Die();
        return;
    }
    EvolutionForm newForm = GetEvolutionFormFromRate(evolutionRate);
    // A new rate within the same form leaves a running dissolve undisturbed.
    if (newForm == CurrentEvolutionForm) return;
    if (evolutionChangeRoutine) {
        StopRoutine(evolutionChangeRoutine);
        // The stopped change never switched off the form it was fading out; left alone,
        // two quick changes would leave that form's main mesh showing for good.
        if (fadingForm_)
            if (const FormShape* fading = FindShape(*fadingForm_)) fading->TurnActive(false);
    }
    fadingForm_.reset();
    evolutionChangeRoutine = StartRoutine(AnimateEvolutionChange(newForm, animateEvolution));
}

EvolutionForm Player::GetEvolutionFormFromRate(float rate) const {
    // Splits 0 to 1 into equal bands, one per form. With six forms, 0.25 is 1.5 bands and gives
    // form 1; a full rate gives 6, which the clamp brings down to 5, the last form. The cast needs
    // enumerators numbered from 0 without gaps.
    const float step = 1.0f / static_cast<float>(TotalFormCount());
    const float bands = std::floor(rate / step);
    const int form = std::clamp(static_cast<int>(bands), 0, TotalFormCount() - 1);
    return static_cast<EvolutionForm>(form);
}

const FormShape* Player::FindShape(EvolutionForm form) const {
    // The first entry wins when a form is listed twice.
    for (const FormShape& s : shapesByForm)
        if (s.evolutionForm == form) return &s;
    return nullptr;
}

const FormShape& Player::ShapeFor(EvolutionForm form) const {
    if (const FormShape* s = FindShape(form)) return *s;
    throw std::out_of_range("shapesByForm has no entry for " + eng::EnumName(form));
}

eng::Routine Player::AnimateEvolutionChange(EvolutionForm newForm, bool animateEvolution) {
    // Both looked up before anything changes: a form missing from the list leaves the
    // character as it was, and the next change can still go through. References, not
    // copies: the list is built with the character and never changes, and the followers
    // gathered on it stay gathered.
    const FormShape& oldShape = ShapeFor(CurrentEvolutionForm);
    const FormShape& newShape = ShapeFor(newForm);
    const EvolutionForm previousForm = CurrentEvolutionForm;
    // Set before the first wait, so a change that arrives during the dissolve starts from this
    // form.
    CurrentEvolutionForm = newForm;
    eng::Trace::Emit("form",
                     {{"from", eng::EnumName(previousForm)}, {"to", eng::EnumName(newForm)}});

    if (!animateEvolution) {
        // Every form is switched off first, whatever the scene had showing, so that exactly one
        // remains. A dissolve value of 0 shows it whole.
        for (const FormShape& s : shapesByForm) s.TurnActive(false);
        newShape.SetPulsationValue(0);
        newShape.TurnActive(true);
        init = true;
        evolutionChangeRoutine.Reset();
        co_return;
    }

    // Recorded before the first wait, so that CheckEvolutionForm can switch this form off if it
    // stops the routine midway.
    fadingForm_ = previousForm;
    // The old form's main mesh stays on to show the dissolve; it is switched off after the loop.
    oldShape.TurnAllButMainInactive();
    newShape.SetPulsationValue(DISSOLVE_START);
    newShape.TurnActive(true);

    eng::Transform& t = GetTransform();
    if (newForm == EvolutionForm::Hipster) {
        t.Translate({0, hipsterYOffset, 0});
        // The Hipster rides a scooter, so it holds Idle during the run; leaving the form brings
        // Running back.
        ChangeAnimState(AnimationType::Idle);
    } else if (previousForm == EvolutionForm::Hipster) {
        t.Translate({0, -hipsterYOffset, 0});
        ChangeAnimState(AnimationType::Running);
    } else if (newForm == EvolutionForm::Classical) {
        t.Translate({0, greekYOffset, 0});
    } else if (previousForm == EvolutionForm::Classical) {
        t.Translate({0, -greekYOffset, 0});
    }

    float elapsed = DISSOLVE_FIRST_ELAPSED;
    // The old form's value rises while the new form's falls. With a transitionDuration of 1, the
    // first pass sets -0.05 and 0.9, and a pass at 0.6 sets 0.45 and 0.4.
    while (elapsed < transitionDuration) {
        oldShape.SetPulsationValue(elapsed / transitionDuration - OLD_FORM_DISSOLVE_LAG);
        newShape.SetPulsationValue(1 - elapsed / transitionDuration);
        elapsed += GetWorld().time.deltaTime;
        co_await eng::NextFrame{};
    }
    oldShape.TurnActive(false);
    fadingForm_.reset();
    // Clears the handle so the next change does not try to stop a finished routine.
    evolutionChangeRoutine.Reset();
}

// --- animation ------------------------------------------------------------------------

CharacterAnimationController& Player::AnimationControllerAt(size_t index) const {
    if (index >= animationControllers.size())
        throw std::out_of_range("animationControllers has " +
                                std::to_string(animationControllers.size()) + " entries; entry " +
                                std::to_string(index) + " is needed");
    return eng::Need(animationControllers[index].Get(), "an animationControllers entry");
}

void Player::ChangeAnimState(AnimationType type) {
    // An empty list does nothing, but an empty entry throws, and the wrappers after it keep their
    // old animation.
    for (size_t i = 0; i < animationControllers.size(); ++i)
        AnimationControllerAt(i).SwitchAnimation(type);
}

void Player::SetAnimStateDirectly(AnimationType type) {
    for (size_t i = 0; i < animationControllers.size(); ++i)
        AnimationControllerAt(i).PlayDirectly(type);
}

// Entry 0 speaks for all, since both setters above reach every wrapper; during the kiss entry 1
// differs.
AnimationType Player::CurrentAnimation() const { return AnimationControllerAt(0).CurrentType(); }

// --- the end of a run -------------------------------------------------------------------

void Player::Die() {
    // A broken animation set-up must not keep a dead character in the run.
    try {
        SetAnimStateDirectly(AnimationType::Dying);
    } catch (const std::exception& e) {
        eng::Log::Error(Name() + ": cannot play the dying animation: " + e.what());
    }
    // Set after the animation attempt, so the run is lost whether or not the animation could play.
    GameManager::Instance()->SetState(GameState::Lose);
    GetWorld().haptics.Play(eng::HapticKind::Failure);
}

void Player::PlayEffectOnPickUpCollectable(bool isPositiveCollectable, glm::vec3 collectablePos) {
    const auto& prefab =
        isPositiveCollectable ? positiveCollectablePsPrefab : negativeCollectablePsPrefab;
    if (!prefab) {
        // A missing effect must not cost the gate or clock that called us the rest of its work.
        eng::Log::Error(Name() + ": no particle template for a " +
                        (isPositiveCollectable ? "positive" : "negative") + " pickup");
        return;
    }
    // Made from a finished copy when one is kept, as a coin's effect is.
    eng::ParticleSystem* ps = eng::InstantiateReused(
        prefab, eng::Placement{nullptr, collectablePos, glm::quat(1, 0, 0, 0)});
    if (!ps) return;
    // The object outlives its effect by half a second: a 2 second effect is destroyed after 2.5.
    GetWorld().DestroyAfter(&ps->Owner(), ps->duration + EFFECT_LINGER_SECONDS);
    Triggerables::TraceEffect("gate", prefab.Name(), collectablePos);
}

eng::Routine Player::FinishCoroutine() {
    const eng::Transform& target =
        eng::Need(eng::Need(finishLine.Get(), "the level's FinishLine").TargetPosition(),
                  "the finish target");
    const glm::vec3 targetPos = target.Position();
    // Keeps the character's own height, so the approach does not sink or climb to the target's.
    const glm::vec3 T(targetPos.x, GetTransform().Position().y, targetPos.z);
    const Beloved& partner = eng::Need(beloved.Get(), "the level's Beloved");
    // The distance between the two forms decides the ending: 0 is Love and pays 300, 1 is NotBad
    // and pays 100, and 2 or more is Sadness, which pays nothing and loses.
    const int d = std::abs(static_cast<int>(CurrentEvolutionForm) -
                           static_cast<int>(partner.EvolutionForm()));

    Mood mood;
    if (d <= 1) {
        co_await ApproachBeloved(T, 1);
        mood = d == 0 ? Mood::Love : Mood::NotBad;
    } else {
        co_await ApproachBeloved(T * SAD_STOP_FRACTION, SAD_APPROACH_MULTIPLIER);
        mood = Mood::Sadness;
    }

    const bool won = mood != Mood::Sadness;
    GetWorld().haptics.Play(won ? eng::HapticKind::Success : eng::HapticKind::Failure);
    if (won) {
        MoneySystem* money = MoneySystem::Instance();
        // Paid before OnEmotionsDisplayed, so its listeners already see the new balance.
        money->AddMoney(mood == Mood::Love ? LOVE_REWARD : NOT_BAD_REWARD);
    }
    if (OnEmotionsDisplayed.HasSubscribers()) OnEmotionsDisplayed.Raise(mood);
    SetAnimStateDirectly(won ? AnimationType::Win : AnimationType::Lose);
    if (won) {
        co_await KissCoroutine();
    } else {
        // Asked for again through the reference, since the approach took several frames.
        eng::Need(beloved.Get(), "the level's Beloved").SetAngry();
        co_await eng::Seconds{1};
    }
    // Comes last, so the kiss or the one-second pause plays out before the game moves to its
    // result.
    GameManager::Instance()->SetState(won ? GameState::Win : GameState::Lose);
}

eng::Routine Player::ApproachBeloved(glm::vec3 targetPosition, float multiplier) {
    // The multiplier scales times, not speed: 0.6 gives a 1.26 second move and a 0.66 second turn.
    // The turn ends first, and the wait below lasts as long as the move.
    eng::Tween::Move(GetTransform(), targetPosition, APPROACH_SECONDS * multiplier);
    eng::Tween::LookAt(GetTransform(), targetPosition, TURN_SECONDS * multiplier);
    // A Hipster rides its scooter up to the partner instead of walking.
    if (CurrentEvolutionForm != EvolutionForm::Hipster) ChangeAnimState(AnimationType::Walking);
    co_await eng::Seconds{APPROACH_SECONDS * multiplier};
}

eng::Routine Player::KissCoroutine() {
    if (OnStartKissing.HasSubscribers()) OnStartKissing.Raise();
    // Replaces the Win state that FinishCoroutine has just set on every wrapper; only the second
    // one kisses.
    AnimationControllerAt(1).PlayDirectly(AnimationType::Kissing);
    const float length = eng::Need(beloved.Get(), "the level's Beloved").Kiss();
    // The hug starts before the kiss has run out: a length of 2 seconds gives a wait of 1.6.
    co_await eng::Seconds{KISS_SHARE_BEFORE_HUG * length};
    eng::Need(beloved.Get(), "the level's Beloved").SetHugging();
    AnimationControllerAt(1).SwitchAnimation(AnimationType::Hugging);
}

}  // namespace Core
