/*
 * Runs the particle component inside a real world and checks what is alive after a given stretch
 * of time. A test passes a configuring function to Rig, which builds a world with one object and
 * applies the settings before the object is switched on. The test then advances the world and
 * reads the particle count, the play state or the values of single particles. Each Rig has its own
 * world, so two in one test do not affect each other. Expected counts follow from the burst times,
 * rates and lifetimes chosen, with margins wide enough for a frame of drift.
 */
#include "engine/particles/particles.hpp"

#include <gtest/gtest.h>

#include "engine/loop/world.hpp"

namespace {

using eng::ParticleSystem;

constexpr float FRAME = 1 / 60.f;

// Holds the world by value; `object` and `ps` are plain pointers to things made in that world and
// are of use only while the Rig lives.
struct Rig {
    eng::World world;
    eng::SceneObject* object = nullptr;
    ParticleSystem* ps = nullptr;

    // Built inactive and configured before activation, the way a scene's objects arrive.
    template <class F>
    explicit Rig(F configure, bool active = true) {
        // The seed is set before anything is created, so random draws from this world repeat from
        // run to run.
        world.random.Seed(7);
        object = world.CreateObject("Effect");
        object->SetActive(false);
        ps = object->AddComponent<ParticleSystem>();
        configure(*ps);
        // Has to come after configure: a system that plays on activation is already playing when
        // this call returns.
        object->SetActive(active);
    }
    int Count() const { return static_cast<int>(ps->Particles().size()); }
    void Run(float seconds) { world.Step(seconds, FRAME); }
};

TEST(ParticleSystem, BurstsFireAtTheirTimes) {
    Rig rig([](ParticleSystem& p) {
        p.duration = 2;
        p.startLifetime = 10;
        // Entries are {time, count}: 3 particles at 0 s and 5 at 1 s.
        p.bursts = {{1.0f, 5}, {0.0f, 3}};  // out of order on purpose
    });
    rig.world.Frame(FRAME);
    EXPECT_EQ(rig.Count(), 3);
    rig.Run(0.9f);
    EXPECT_EQ(rig.Count(), 3);
    // One frame plus 0.9 s was about 0.92 s, short of the second burst; this brings it to about
    // 1.12 s, so 3 + 5 = 8.
    rig.Run(0.2f);
    EXPECT_EQ(rig.Count(), 8);
    rig.Run(1.0f);  // past the duration: nothing more
    EXPECT_EQ(rig.Count(), 8);
    EXPECT_FALSE(rig.ps->IsPlaying());
}

TEST(ParticleSystem, EmissionRateAndMaxParticlesBoundTheCount) {
    Rig rig([](ParticleSystem& p) {
        p.duration = 5;
        p.startLifetime = 10;
        p.emissionRate = 30;
    });
    rig.Run(1.0f);
    // 30 a second for 1 s, none old enough to expire; the margin allows for a particle falling
    // just inside or outside the last frame.
    EXPECT_NEAR(rig.Count(), 30, 1);

    Rig capped([](ParticleSystem& p) {
        p.duration = 5;
        p.startLifetime = 10;
        p.emissionRate = 100;
        p.bursts = {{0, 40}};
        p.maxParticles = 50;
    });
    // Without the cap there would be 40 + 2 x 100 = 240; the burst leaves room for only 10 more.
    capped.Run(2.0f);
    EXPECT_EQ(capped.Count(), 50);
}

TEST(ParticleSystem, ParticlesExpireAfterTheirLifetime) {
    Rig rig([](ParticleSystem& p) {
        p.duration = 0.1f;
        p.startLifetime = 0.5f;
        p.bursts = {{0, 10}};
    });
    rig.Run(0.4f);
    EXPECT_EQ(rig.Count(), 10);
    // Emission ended at 0.1 s, but the system counts as running while particles live.
    EXPECT_TRUE(rig.ps->IsRunning());
    rig.Run(0.2f);
    EXPECT_EQ(rig.Count(), 0);
    EXPECT_FALSE(rig.ps->IsRunning());
}

TEST(ParticleSystem, ColourAndSizeChangeOverLife) {
    Rig rig([](ParticleSystem& p) {
        p.startLifetime = 1;
        p.startColor = {1, 0, 0, 1};
        p.endColor = {0, 0, 1, 0};
        p.startSize = 2;
        p.endSizeFactor = 0.5f;
        p.bursts = {{0, 1}};
    });
    rig.world.Frame(FRAME);
    // Half of the 1 s life: red falls from 1 to 0.5, and size goes from 2 towards 2 x 0.5 = 1, so
    // it is 1.5 here. The margins cover the extra first frame.
    rig.Run(0.5f);
    ASSERT_EQ(rig.Count(), 1);
    const auto& p = rig.ps->Particles()[0];
    EXPECT_NEAR(p.color.r, 0.5f, 0.05f);
    EXPECT_NEAR(p.color.b, 0.5f, 0.05f);
    EXPECT_NEAR(p.size, 1.5f, 0.05f);
}

TEST(ParticleSystem, GravityPullsDownAndSpreadFollowsTheUpAxis) {
    Rig rig([](ParticleSystem& p) {
        p.startLifetime = 5;
        p.startSpeed = {5, 5};
        p.spread = 0;  // straight along the up axis
        p.gravity = 10;
        p.bursts = {{0, 4}};
    });
    rig.object->GetTransform().SetPosition({1, 2, 3});
    rig.world.Frame(FRAME);
    ASSERT_EQ(rig.Count(), 4);
    // One frame of gravity takes 10 / 60 off the speed: 5 - 0.17 = 4.83.
    for (const auto& p : rig.ps->Particles()) EXPECT_GT(p.velocity.y, 4.5f);
    rig.Run(1.0f);  // v = 5 - 10 t: falling by now
    for (const auto& p : rig.ps->Particles()) {
        EXPECT_LT(p.velocity.y, -4.5f);
        EXPECT_NEAR(p.position.x, 1, 1e-3);  // world space, straight up and down
        EXPECT_NEAR(p.position.z, 3, 1e-3);
    }

    // Tipped on its side, the cone points along world +x.
    Rig sideways([](ParticleSystem& p) {
        p.startLifetime = 5;
        p.startSpeed = {3, 3};
        p.spread = 10;
        p.bursts = {{0, 20}};
    });
    sideways.object->GetTransform().SetEulerAngles({0, 0, -90});
    sideways.world.Frame(FRAME);
    ASSERT_EQ(sideways.Count(), 20);
    // No particle may lean more than the spread of 10 degrees, plus half a degree of slack: 3 x
    // cos(10.5) is about 2.95.
    for (const auto& p : sideways.ps->Particles())
        EXPECT_GT(p.velocity.x, 3 * std::cos(glm::radians(10.5f)));
}

TEST(ParticleSystem, PlaysOnActivationOnlyWhenAsked) {
    auto burst = [](bool playOnCreate) {
        // Captured by value, because this function is called after the outer one has returned.
        return [playOnCreate](ParticleSystem& p) {
            p.playOnCreate = playOnCreate;
            p.startLifetime = 10;
            p.bursts = {{0, 6}};
        };
    };
    Rig waiting(burst(false), /*active=*/false);
    waiting.object->SetActive(true);
    waiting.Run(0.5f);
    EXPECT_FALSE(waiting.ps->IsPlaying());
    EXPECT_EQ(waiting.Count(), 0);
    waiting.ps->Play();
    waiting.world.Frame(FRAME);
    EXPECT_EQ(waiting.Count(), 6);

    Rig onShow(burst(true), /*active=*/false);
    onShow.Run(0.5f);
    EXPECT_EQ(onShow.Count(), 0);
    onShow.object->SetActive(true);
    EXPECT_TRUE(onShow.ps->IsPlaying());
    onShow.world.Frame(FRAME);
    EXPECT_EQ(onShow.Count(), 6);
    // Hidden and shown again: starts afresh rather than carrying old particles.
    onShow.object->SetActive(false);
    // Hiding clears the particles at once, with no frame in between.
    EXPECT_EQ(onShow.Count(), 0);
    onShow.object->SetActive(true);
    onShow.world.Frame(FRAME);
    EXPECT_EQ(onShow.Count(), 6);
}

TEST(ParticleSystem, DurationEndsOnlyANonLoopingSystem) {
    auto make = [](bool loop) {
        return [loop](ParticleSystem& p) {
            p.duration = 1;
            p.loop = loop;
            p.startLifetime = 0.3f;
            p.bursts = {{0.5f, 2}};
        };
    };
    Rig once(make(false));
    once.Run(3.2f);
    EXPECT_FALSE(once.ps->IsPlaying());
    EXPECT_EQ(once.Count(), 0);

    Rig looping(make(true));
    // Three full rounds and 0.6 s: the burst at 2.5 died at 2.8, so only the two from 3.5 are
    // left.
    looping.Run(3.6f);  // bursts at 0.5, 1.5, 2.5, 3.5
    EXPECT_TRUE(looping.ps->IsPlaying());
    EXPECT_EQ(looping.Count(), 2);
    EXPECT_NEAR(looping.ps->Time(), 0.6f, 0.05f);
}

TEST(ParticleSystem, StopKeepsOrClearsLiveParticles) {
    auto config = [](ParticleSystem& p) {
        p.duration = 5;
        p.startLifetime = 1;
        p.emissionRate = 20;
    };
    Rig keep(config);
    keep.Run(0.5f);
    int before = keep.Count();
    ASSERT_GT(before, 5);
    keep.ps->Stop();
    keep.world.Frame(FRAME);
    EXPECT_LE(keep.Count(), before);
    EXPECT_GT(keep.Count(), 0);
    keep.Run(1.1f);
    EXPECT_EQ(keep.Count(), 0);

    Rig clear(config);
    clear.Run(0.5f);
    clear.ps->Stop(true);
    EXPECT_EQ(clear.Count(), 0);
    EXPECT_FALSE(clear.ps->IsRunning());
}

TEST(ParticleSystem, FollowsScaledTime) {
    Rig rig([](ParticleSystem& p) {
        p.duration = 1;
        p.startLifetime = 10;
        p.bursts = {{0.5f, 1}};
    });
    rig.world.time.timeScale = 0;
    // Two seconds pass for the world but none for the system, so it waits at its start, still
    // playing.
    rig.Run(2.0f);
    EXPECT_EQ(rig.Count(), 0);
    EXPECT_TRUE(rig.ps->IsPlaying());
    rig.world.time.timeScale = 2;
    // At double speed 0.3 s counts as 0.6 s, past the burst at 0.5.
    rig.Run(0.3f);
    EXPECT_EQ(rig.Count(), 1);
}

}  // namespace
