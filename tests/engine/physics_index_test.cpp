// The trigger index and the cached bounds: static colliders that move, turn, change
// shape or come under a body are seen as they are now, and a pass looks only at what
// lies near the bodies however long the track.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/loop/world.hpp"
#include "engine/physics/physics.hpp"

using eng::BoxCollider;
using eng::Collider;
using eng::SceneObject;

namespace {

class Recorder : public eng::Component {
public:
    std::vector<std::string>* log = nullptr;
    void OnTriggerEnter(Collider& o) override { log->push_back(Name() + " Enter " + o.Name()); }
    void OnTriggerExit(Collider& o) override { log->push_back(Name() + " Exit " + o.Name()); }
};

class PhysicsIndex : public ::testing::Test {
protected:
    eng::World world;
    std::vector<std::string> log;

    SceneObject* Volume(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1)) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform().SetPosition(pos);
        auto* box = o->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = size;
        o->AddComponent<Recorder>()->log = &log;
        return o;
    }
    SceneObject* Body(const std::string& name, glm::vec3 pos) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform().SetPosition(pos);
        o->AddComponent<eng::RigidBody>();
        o->AddComponent<BoxCollider>();
        return o;
    }
    std::vector<std::string> Step() {
        world.Frame(world.time.fixedDeltaTime);
        auto out = std::move(log);
        log.clear();
        return out;
    }
    using Events = std::vector<std::string>;
};

TEST_F(PhysicsIndex, AStaticVolumeThatMovesOrTurnsIsSeenWhereItIsNow) {
    Body("Runner", {0, 0, 50});
    SceneObject* rail = world.CreateObject("Rail");
    rail->GetTransform().SetPosition({0, 0, 10});
    SceneObject* gate = Volume("Gate", {0, 0, 0});
    gate->GetTransform().SetParent(&rail->GetTransform(), false);
    SceneObject* bar = Volume("Bar", {3, 0, 45}, {0.2f, 1, 12});  // long along z
    EXPECT_EQ(Step(), Events{}) << "the bar lies along z, beside the runner";

    // The parent carries its child onto the runner: the child is not re-indexed by
    // anyone but the watch on its parent.
    rail->GetTransform().SetPosition({0, 0, 50});
    EXPECT_EQ(Step(), (Events{"Gate Enter Runner"}));
    rail->GetTransform().SetPosition({0, 0, 90});
    EXPECT_EQ(Step(), (Events{"Gate Exit Runner"}));

    // A root's own quarter turn about y swings the bar across the runner.
    bar->GetTransform().RotateAboutLocalY(90);
    EXPECT_EQ(Step(), Events{}) << "turned across the track, short of the runner";
    bar->GetTransform().SetPosition({3, 0, 50});
    EXPECT_EQ(Step(), (Events{"Bar Enter Runner"}));
    bar->GetTransform().RotateAboutLocalY(90);
    EXPECT_EQ(Step(), (Events{"Bar Exit Runner"})) << "turned back along z it misses again";

    // A turn of a parent about its own origin swings the child round it.
    rail->GetTransform().SetPosition({0, 0, 40});
    gate->GetTransform().SetLocalPosition({0, 0, 10});
    EXPECT_EQ(Step(), (Events{"Gate Enter Runner"}));
    rail->GetTransform().RotateAboutLocalY(90);
    EXPECT_EQ(Step(), (Events{"Gate Exit Runner"}));
}

TEST_F(PhysicsIndex, ShapeAndTriggerChangesAreSeenWithoutAMove) {
    Body("Runner", {0, 0, 20});
    SceneObject* wall = Volume("Wall", {3, 0, 20});
    auto* box = wall->GetComponent<BoxCollider>();
    EXPECT_EQ(Step(), Events{});
    EXPECT_NEAR(box->WorldBounds().extents.x, 0.5f, 1e-6);
    box->size = {6, 1, 1};
    EXPECT_NEAR(box->WorldBounds().extents.x, 3.0f, 1e-6) << "cached bounds follow the size";
    EXPECT_EQ(Step(), (Events{"Wall Enter Runner"}));
    box->isTrigger = false;
    EXPECT_EQ(Step(), (Events{"Wall Exit Runner"})) << "no longer a trigger: the pair ends";
    box->isTrigger = true;
    EXPECT_EQ(Step(), (Events{"Wall Enter Runner"}));
}

TEST_F(PhysicsIndex, AColliderThatComesUnderABodyMovesWithIt) {
    SceneObject* cart = world.CreateObject("Cart");
    cart->GetTransform().SetPosition({0, 0, 30});
    SceneObject* seat = world.CreateObject("Seat");
    seat->AddComponent<BoxCollider>();
    seat->GetTransform().SetParent(&cart->GetTransform(), false);
    Volume("Zone", {0, 0, 60});
    EXPECT_EQ(Step(), Events{});
    cart->AddComponent<eng::RigidBody>();  // the seat now rides a body
    cart->GetTransform().SetPosition({0, 0, 60});
    EXPECT_EQ(Step(), (Events{"Zone Enter Seat"}));
    // Taken off the body, the seat is static again: its pair ends.
    seat->GetTransform().SetParent(nullptr, true);
    EXPECT_EQ(Step(), (Events{"Zone Exit Seat"}));
}

TEST_F(PhysicsIndex, APassLooksAtWhatIsNearTheBodyNotAtTheTrack) {
    // The same runner among the same neighbours, on a short and on a long track.
    std::vector<size_t> tested;
    for (int volumes : {100, 10000}) {
        eng::World w;
        for (int i = 0; i < volumes; ++i) {
            SceneObject* o = w.CreateObject("v");
            o->GetTransform().SetPosition({static_cast<float>(i % 3) - 1, 0, 2.0f * i});
            o->AddComponent<BoxCollider>()->isTrigger = true;
        }
        SceneObject* runner = w.CreateObject("Runner");
        runner->AddComponent<eng::RigidBody>();
        runner->AddComponent<BoxCollider>();
        auto& physics = w.Get<eng::Physics>();
        size_t most = 0;
        for (int step = 0; step < 50; ++step) {
            runner->GetTransform().SetPosition({0, 0, 0.4f * static_cast<float>(step)});
            w.Frame(w.time.fixedDeltaTime);
            most = std::max(most, physics.CandidatesTested());
        }
        EXPECT_GT(physics.OverlapCount(), 0u);
        EXPECT_EQ(physics.IndexedCount(), static_cast<size_t>(volumes));
        tested.push_back(most);
    }
    EXPECT_GT(tested[0], 0u);
    EXPECT_EQ(tested[0], tested[1]) << "the long track made the pass look at more";
}

TEST_F(PhysicsIndex, ManyRemovalsAndMovesKeepTheIndexRight) {
    // Removals leave holes and moves go loose; both are folded back in now and then,
    // and in between every look-up must still find exactly what is there.
    SceneObject* runner = Body("Runner", {0, 0, -10});
    std::vector<SceneObject*> volumes;
    for (int i = 0; i < 300; ++i)
        volumes.push_back(Volume("v" + std::to_string(i), {0, 0, 5 + 2.0f * i}));
    Step();
    std::set<std::string> want;
    for (int i = 0; i < 300; ++i) {
        SceneObject* v = volumes[static_cast<size_t>(i)];
        if (i % 3 != 2) {
            world.Destroy(v);
        } else {
            if (i % 2 == 0) v->GetTransform().Translate({0.5f, 0, 0.3f});
            want.insert(v->Name());
        }
    }
    Step();
    std::set<std::string> got;
    for (float z = -10; z < 620; z += 0.5f) {
        runner->GetTransform().SetPosition({0, 0, z});
        for (const std::string& e : Step())
            if (e.find(" Enter ") != std::string::npos) got.insert(e.substr(0, e.find(' ')));
    }
    EXPECT_EQ(got, want);
}

}  // namespace
