// Objects made and thrown away all the time (a pickup's burst of particles) are kept when
// they die and made again. A made-again instance must be indistinguishable from one built
// afresh from the file, and every handle to its former self must read as gone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/prefab_reuse.hpp"
#include "engine/loop/world.hpp"
#include "engine/particles/particles.hpp"

namespace {

constexpr float FRAME = 1 / 60.f;

std::shared_ptr<const eng::PrefabAsset> SparkPrefab() {
    auto asset = std::make_shared<eng::PrefabAsset>();
    asset->name = "effects/spark";
    asset->root = eng::Json::parse(R"({
        "name": "Spark", "tag": "Effect",
        "transform": {"scale": [2, 2, 2]},
        "components": {"ParticleSystem": {
            "duration": 0.3, "startLifetime": 0.25, "startSpeed": [1, 3], "startSize": 0.2,
            "startColor": [1, 0.5, 0, 1], "gravity": 3, "emissionRate": 30, "spread": 40,
            "bursts": [{"time": 0.1, "count": 4}, {"time": 0, "count": 6}]}}})");
    return asset;
}

// Everything a player or the renderer could tell apart, as text.
std::string Describe(eng::SceneObject* o) {
    if (!o) return "none";
    std::ostringstream s;
    const eng::Transform& t = o->GetTransform();
    s << o->Name() << " " << o->Tag() << " active " << o->ActiveInHierarchy() << " at "
      << t.Position().x << "," << t.Position().y << "," << t.Position().z << " scale "
      << t.LocalScale().x << " rot " << t.Rotation().w << "," << t.Rotation().x;
    s << " components " << o->Components().size();
    if (auto* ps = o->GetComponent<eng::ParticleSystem>()) {
        s << " | playing " << ps->IsPlaying() << " t " << ps->Time() << " gravity " << ps->gravity
          << " colour " << ps->startColor.g << " bursts " << ps->bursts.size() << " enabled "
          << ps->Enabled();
        for (const eng::Particle& p : ps->Particles())
            s << " [" << p.position.x << " " << p.position.y << " " << p.position.z << " "
              << p.velocity.y << " " << p.age << " " << p.size << " " << p.color.a << "]";
    }
    return s.str();
}

// One world of a pair: spawns the effect either through the reuse or by building it.
struct Side {
    explicit Side(bool reuse) : reuse(reuse) {
        if (!eng::TypeRegistry::Global().Find<eng::ParticleSystem>()) eng::RegisterParticleTypes();
        world.random.Seed(11);
    }
    eng::SceneObject* Spawn(glm::vec3 at) {
        eng::Placement where{nullptr, at, glm::quat(glm::vec3(0.3f, 0, 0))};
        eng::SceneObject* o = reuse ? eng::InstantiateReused(world, prefab, where)
                                    : eng::InstantiatePrefab(world, *prefab, where);
        world.DestroyAfter(o, 0.5f);
        return o;
    }
    eng::World world;
    bool reuse;
    std::shared_ptr<const eng::PrefabAsset> prefab = SparkPrefab();
};

TEST(ObjectReuse, AReusedEffectIsFrameForFrameANewOne) {
    Side reused(true), built(false);
    eng::SceneObject* a = reused.Spawn({1, 0, 0});
    eng::SceneObject* b = built.Spawn({1, 0, 0});
    ASSERT_TRUE(a && b);
    eng::Ref<eng::SceneObject> oldObject(a), builtObject(b);
    eng::Ref<eng::ParticleSystem> oldSystem(a->GetComponent<eng::ParticleSystem>());
    eng::SceneObject* const firstAddress = a;
    // What a game may do to an instance in its life, on both sides alike.
    for (eng::SceneObject* o : {a, b}) {
        o->SetName("Renamed");
        o->SetTag("Other");
        o->GetTransform().SetLocalScale(glm::vec3(5));
        auto* ps = o->GetComponent<eng::ParticleSystem>();
        ps->gravity = 40;
        ps->startColor = glm::vec4(0, 1, 1, 1);
        ps->bursts.push_back({0.05f, 9});
    }
    for (int f = 0; f < 40; ++f) {
        reused.world.Frame(FRAME);
        built.world.Frame(FRAME);
        ASSERT_EQ(Describe(oldObject.Get()), Describe(builtObject.Get())) << "frame " << f;
    }
    EXPECT_FALSE(oldObject) << "the first effect outlived its time";
    EXPECT_EQ(reused.world.RetiredCount(reused.prefab.get()), 1u);

    a = reused.Spawn({0, 2, 5});
    b = built.Spawn({0, 2, 5});
    EXPECT_EQ(a, firstAddress) << "the finished effect was not made again";
    EXPECT_FALSE(oldObject) << "a handle to the former effect sees the new one";
    EXPECT_FALSE(oldSystem);
    EXPECT_TRUE(a->IsAlive());
    EXPECT_EQ(Describe(a), Describe(b));
    EXPECT_EQ(reused.world.Objects().size(), built.world.Objects().size());
    eng::Ref<eng::SceneObject> second(a), builtSecond(b);
    for (int f = 0; f < 40; ++f) {
        reused.world.Frame(FRAME);
        built.world.Frame(FRAME);
        ASSERT_EQ(Describe(second.Get()), Describe(builtSecond.Get())) << "frame " << f;
    }
    EXPECT_FALSE(second) << "the made-again effect was not removed in its time";
}

// An instance made ahead (before any was used) is what the first use takes, and it is
// frame for frame the one built from the file; preparing again keeps no second one.
TEST(ObjectReuse, AnEffectMadeAheadIsTakenFirstAndIsANewOne) {
    Side reused(true), built(false);
    const void* key = reused.prefab.get();
    eng::PrepareReused(reused.world, reused.prefab);
    eng::PrepareReused(reused.world, reused.prefab);
    EXPECT_EQ(reused.world.RetiredCount(key), 1u);
    const size_t objectsBefore = reused.world.Objects().size();
    EXPECT_EQ(objectsBefore, built.world.Objects().size()) << "the kept one is not in the world";

    eng::SceneObject* a = reused.Spawn({1, 0, 0});
    eng::SceneObject* b = built.Spawn({1, 0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reused.world.RetiredCount(key), 0u) << "the first use built a new one";
    EXPECT_EQ(Describe(a), Describe(b));
    eng::Ref<eng::SceneObject> ra(a), rb(b);
    for (int f = 0; f < 40; ++f) {
        reused.world.Frame(FRAME);
        built.world.Frame(FRAME);
        ASSERT_EQ(Describe(ra.Get()), Describe(rb.Get())) << "frame " << f;
    }
    EXPECT_FALSE(ra) << "the effect made ahead was not removed in its time";
    // Kept again once finished, like any used one; preparing does not add a second.
    eng::PrepareReused(reused.world, reused.prefab);
    EXPECT_EQ(reused.world.RetiredCount(key), 1u);

    // Several made ahead: as many uses at once take them, one each, and build none.
    Side many(true);
    eng::PrepareReused(many.world, many.prefab, 3);
    EXPECT_EQ(many.world.RetiredCount(many.prefab.get()), 3u);
    std::vector<eng::SceneObject*> taken;
    for (size_t i = 0; i < 3; ++i) {
        taken.push_back(many.Spawn({static_cast<float>(i), 0, 0}));
        EXPECT_EQ(many.world.RetiredCount(many.prefab.get()), 2 - i);
    }
    EXPECT_NE(taken[0], taken[1]);
    EXPECT_NE(taken[1], taken[2]);
    EXPECT_NE(taken[0], taken[2]);
}

TEST(ObjectReuse, AnInstanceThatChangedShapeIsNotMadeAgain) {
    struct Case {
        const char* what;
        void (*change)(eng::World&, eng::SceneObject*);
    };
    const Case cases[] = {
        {"a component added",
         [](eng::World&, eng::SceneObject* o) { o->AddComponent<eng::ParticleSystem>(); }},
        {"a component removed",
         [](eng::World& w, eng::SceneObject* o) {
             w.Destroy(o->GetComponent<eng::ParticleSystem>());
         }},
        {"a child", [](eng::World& w, eng::SceneObject* o) {
             w.CreateObject("Child")->GetTransform().SetParent(&o->GetTransform(), false);
         }}};
    for (const Case& c : cases) {
        Side side(true);
        const void* key = side.prefab.get();
        eng::SceneObject* o = side.Spawn({0, 0, 0});
        c.change(side.world, o);
        side.world.Step(1.0f, FRAME);
        // Built afresh instead: the prefab's one system, as the file says, and nothing of
        // the changed one left kept.
        eng::SceneObject* next = side.Spawn({0, 0, 0});
        ASSERT_TRUE(next) << c.what;
        EXPECT_EQ(next->Components().size(), 1u) << c.what;
        EXPECT_TRUE(next->GetTransform().Children().empty()) << c.what;
        EXPECT_EQ(next->GetComponent<eng::ParticleSystem>()->gravity, 3.0f) << c.what;
        EXPECT_EQ(side.world.RetiredCount(key), 0u) << c.what;
        side.world.Step(1.0f, FRAME);
        EXPECT_EQ(side.world.RetiredCount(key), 1u) << c.what << ": an untouched one is kept";
    }
}

// DestroyAfter is a timer, not a routine: it must still come due exactly when a routine's
// wait of the same length does, in a later frame at the soonest.
TEST(ObjectReuse, DestroyAfterComesDueWithARoutinesWait) {
    struct Waiter : eng::Component {};
    for (float delay : {0.0f, 0.05f, 0.1f, 1.0f / 60.0f, 0.33f}) {
        eng::World world;
        world.Frame(FRAME);
        eng::Ref<eng::SceneObject> timed(world.CreateObject("timed"));
        eng::Ref<eng::SceneObject> routed(world.CreateObject("routed"));
        auto* owner = world.CreateObject("owner")->AddComponent<Waiter>();
        world.DestroyAfter(timed.Get(), delay);
        owner->StartRoutine(
            [](eng::World* w, eng::Ref<eng::SceneObject> t, float d) -> eng::Routine {
                co_await eng::Seconds{d};
                if (t) w->Destroy(t.Get());
            }(&world, routed, delay));
        EXPECT_TRUE(timed) << delay;
        int frames = 0;
        while (routed && frames < 100) {
            world.Frame(FRAME);
            ++frames;
            EXPECT_EQ(static_cast<bool>(timed), static_cast<bool>(routed))
                << "delay " << delay << ", frame " << frames;
        }
        EXPECT_GE(frames, 1) << delay;
        EXPECT_FALSE(timed) << delay;
    }
    // A target gone before its time is left alone.
    eng::World world;
    eng::SceneObject* o = world.CreateObject("early");
    eng::Ref<eng::SceneObject> ref(o);
    world.DestroyAfter(o, 0.1f);
    world.Destroy(o);
    world.Step(0.5f, FRAME);
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.routines.Count(), 0u);
}

}  // namespace
