/*
 * Checks how animation requests reach the animators of the character's body and of the partner. A
 * request made through SwitchAnimation sets a trigger that the animator acts on in the next frame,
 * and the wrapper remembers the type so that it can refuse a repeat. A direct play changes the
 * animator's state at once and leaves that memory alone. The tests therefore run a frame before
 * reading the state after a switch, but read it straight away after a direct play.
 */
#include <gtest/gtest.h>

#include "engine/anim/animator.hpp"
#include "engine/log/log.hpp"
#include "game/core/beloved.hpp"
#include "game/core/character_animation_controller.hpp"
#include "run_fixture.hpp"

using Core::AnimationType;
using Core::CharacterAnimationController;
using run_test::RunWorld;

namespace {

// The level is built and one frame is run in the constructor, so each test starts with the first
// frame already behind it.
struct AnimWorld : RunWorld {
    AnimWorld() {
        BuildLevel();
        Frame();
    }
    CharacterAnimationController& Body() {
        return *Object("Player/Body").GetComponent<CharacterAnimationController>();
    }
    eng::Animator& BodyAnimator() { return *Object("Player/Body").GetComponent<eng::Animator>(); }
    eng::Animator& PartnerAnimator() {
        return *Find<Core::Beloved>().Owner().GetComponent<eng::Animator>();
    }
};

}  // namespace

TEST(RunAnimation, SwitchingFiresEachTriggerOnceAndClearsTheOldOne) {
    AnimWorld w;
    EXPECT_EQ(w.Body().CurrentType(), AnimationType::Idle) << "every wrapper starts idle";

    EXPECT_FLOAT_EQ(w.Body().SwitchAnimation(AnimationType::Running), 0.66f) << "the clip's length";
    EXPECT_TRUE(w.BodyAnimator().IsTriggerSet("Running"));
    EXPECT_FALSE(w.BodyAnimator().IsTriggerSet("Idle")) << "a pending trigger must not fire later";
    w.Frame();
    EXPECT_EQ(w.BodyAnimator().CurrentState(), "Running");

    // A refused switch returns 0 instead of a clip length, so a caller waiting for the returned
    // time would not wait at all.
    EXPECT_EQ(w.Body().SwitchAnimation(AnimationType::Running), 0);
    EXPECT_FALSE(w.BodyAnimator().IsTriggerSet("Running")) << "not fired again";
    EXPECT_EQ(w.Body().CurrentType(), AnimationType::Running);
}

// The remembered type and the visible state drift apart here: the body shows Dying while the
// record says Running. Asking for Running is then refused and Dying stays, while Walking differs
// from the record and gets through.
TEST(RunAnimation, DirectPlayKeepsTheLastTriggerOnRecord) {
    AnimWorld w;
    w.Body().SwitchAnimation(AnimationType::Running);
    w.Frame();
    EXPECT_FLOAT_EQ(w.Body().PlayDirectly(AnimationType::Dying), 1.2f);
    EXPECT_EQ(w.BodyAnimator().CurrentState(), "Dying");
    EXPECT_EQ(w.Body().CurrentType(), AnimationType::Running);

    EXPECT_EQ(w.Body().SwitchAnimation(AnimationType::Running), 0) << "refused as unchanged";
    w.Frame();
    EXPECT_EQ(w.BodyAnimator().CurrentState(), "Dying");

    EXPECT_FLOAT_EQ(w.Body().SwitchAnimation(AnimationType::Walking), 1.0f);
    w.Frame();
    EXPECT_EQ(w.BodyAnimator().CurrentState(), "Walking");
}

TEST(RunAnimation, MissingClipIsADebugLineAndNoLength) {
    AnimWorld w;
    eng::LogCapture log;
    // The length of an unknown clip is 0, the same value a refused switch gives.
    EXPECT_EQ(w.Body().GetClipLength("Swimming"), 0);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Debug, "Swimming not found!!!"));
    EXPECT_EQ(w.Body().GetClipLength("running"), 0) << "names are case-sensitive";
}

TEST(RunAnimation, PartnerWavesThenIdlesKissesAndHugs) {
    AnimWorld w;
    auto& partner = w.Find<Core::Beloved>();
    EXPECT_EQ(w.PartnerAnimator().CurrentState(), "Waving") << "waves from its first frame";
    partner.SetIdle();
    EXPECT_EQ(w.PartnerAnimator().CurrentState(), "Idle");
    EXPECT_FLOAT_EQ(partner.Kiss(), 1.5f);
    EXPECT_EQ(w.PartnerAnimator().CurrentState(), "Kissing");
    // The kiss was a direct play, so the last trigger is still Waving and Hugging goes through.
    partner.SetHugging();
    w.Frame();
    EXPECT_EQ(w.PartnerAnimator().CurrentState(), "Hugging");
    partner.SetAngry();
    EXPECT_EQ(w.PartnerAnimator().CurrentState(), "Angry");
    // The head is 1.6 above the partner's position at z 86.
    EXPECT_EQ(partner.HeadPosition(), glm::vec3(0, 1.6f, 86));
}
