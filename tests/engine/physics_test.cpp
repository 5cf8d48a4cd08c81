/*
 * Checks collider shapes first and then the trigger reports that a physics pass sends to
 * components. The shape tests set up colliders and ask them directly for bounds and overlaps, with
 * no frame run. The report tests place volumes and bodies, run fixed steps, and compare the lines
 * that recorders wrote into one shared list, so the order between objects is checked as well as
 * the content. One test compares the pass with a brute-force search over a random scene, and the
 * last loads colliders from scene data.
 */
#include "engine/physics/physics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <set>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"

using eng::BoxCollider;
using eng::Collider;
using eng::RigidBody;
using eng::SceneObject;
using eng::SphereCollider;
using Events = std::vector<std::string>;

namespace {

// A turn of +90 carries +z onto +x, which is what the expected values below rely on.
glm::quat AboutY(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

// Writes every trigger report of its object as "<object> <Kind> <other object>".
class TriggerRecorder : public eng::Component {
public:
    // May stay null, in which case reports are not written down but the hook and the throw still
    // work.
    Events* log = nullptr;
    // Called inside the report with the recorder itself, so a test can destroy objects in the
    // middle of a pass.
    std::function<void(TriggerRecorder&, const std::string&)> onReport;
    bool throwOnEnter = false;

    void OnTriggerEnter(Collider& o) override { Note("Enter", o); }
    void OnTriggerStay(Collider& o) override { Note("Stay", o); }
    void OnTriggerExit(Collider& o) override { Note("Exit", o); }

private:
    // The order matters: the line is written before the hook runs or the exception leaves, so a
    // report that destroys its object or fails still shows in the list.
    void Note(const std::string& kind, Collider& o) {
        if (log) log->push_back(Name() + " " + kind + " " + o.Name());
        if (onReport) onReport(*this, kind);
        if (throwOnEnter && kind == "Enter") throw std::runtime_error("boom");
    }
};

// Gives the true number of fixed steps, against which the stay reports are counted.
class StepCounter : public eng::Component {
public:
    int steps = 0;
    void PhysicsStep() override { ++steps; }
};

// The test framework builds a new fixture for each test, so no world, pair or event carries over
// from one to the next.
class PhysicsTest : public ::testing::Test {
protected:
    eng::World world;
    Events events;

    // Can be called several times on one object: each recorder then writes its own line for the
    // same report.
    TriggerRecorder* Record(SceneObject* o) {
        auto* r = o->AddComponent<TriggerRecorder>();
        r->log = &events;
        return r;
    }
    // A trigger with no body of its own; it pairs with colliders that belong to a body.
    SceneObject* Volume(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1)) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform().SetPosition(pos);
        auto* box = o->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = size;
        Record(o);
        return o;
    }
    // A body whose box keeps its default size and trigger setting.
    SceneObject* Body(const std::string& name, glm::vec3 pos) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform().SetPosition(pos);
        o->AddComponent<RigidBody>();
        o->AddComponent<BoxCollider>();
        Record(o);
        return o;
    }
    // Advances by exactly one fixed interval, so that a test can reason about one pass at a time.
    void FixedStep() { world.Frame(world.time.fixedDeltaTime); }
    Events Take() {
        Events out = std::move(events);
        // A moved-from vector has no promised content, so it is emptied explicitly before the next
        // step writes to it.
        events.clear();
        return out;
    }
    eng::Physics& physics() { return world.Get<eng::Physics>(); }
};

}  // namespace

// --- shapes ---------------------------------------------------------------------------------

TEST(PhysicsShapes, WorldBoundsFollowRotationAndScale) {
    eng::World world;
    // `center` and `size` are in the collider's own space; the `want` values are in world space,
    // and extents are half sizes.
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
        glm::vec3 center, size;
        glm::vec3 wantCenter, wantExtents;
    };
    // Half the diagonal of a unit square, about 0.707: how far a unit box reaches along x and z
    // when turned by 45 degrees.
    const float h = std::sqrt(0.5f);
    // Take the offset case: the centre (0, 0, 1) turns onto +x, giving 10 + 1 = 11. The size (2,
    // 1, 4) scales to (2, 2, 4), halves to (1, 1, 2), and the quarter turn swaps x and z to (2, 1,
    // 1). Under negative scale the centre flips to -2 while the extent stays positive at 1.
    // Quaternions are written w first, so {1, 0, 0, 0} is no turn.
    const Case cases[] = {
        {"plain",
         {1, 2, 3},
         {1, 0, 0, 0},
         {1, 1, 1},
         {0, 0, 0},
         {1, 1, 1},
         {1, 2, 3},
         {0.5f, 0.5f, 0.5f}},
        {"offset centre is scaled and turned",
         {10, 0, 0},
         AboutY(90),
         {1, 2, 1},
         {0, 0, 1},
         {2, 1, 4},
         {11, 0, 0},
         {2, 1, 1}},
        {"45 degrees widens the box",
         {0, 0, 0},
         AboutY(45),
         {1, 1, 1},
         {0, 0, 0},
         {1, 1, 1},
         {0, 0, 0},
         {h, 0.5f, h}},
        {"negative scale",
         {0, 0, 0},
         {1, 0, 0, 0},
         {-2, 1, 1},
         {1, 0, 0},
         {1, 1, 1},
         {-2, 0, 0},
         {1, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SceneObject* o = world.CreateObject(c.what);
        o->GetTransform().SetPosition(c.position);
        o->GetTransform().SetLocalRotation(c.rotation);
        o->GetTransform().SetLocalScale(c.scale);
        auto* box = o->AddComponent<BoxCollider>();
        box->center = c.center;
        box->size = c.size;
        eng::Bounds b = box->WorldBounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b.center[i], c.wantCenter[i], 1e-5) << c.what << " axis " << i;
            EXPECT_NEAR(b.extents[i], c.wantExtents[i], 1e-5) << c.what << " axis " << i;
        }
    }

    // A parent's scale and rotation carry down to a child's collider.
    SceneObject* parent = world.CreateObject("Parent");
    parent->GetTransform().SetPosition({0, 0, 100});
    parent->GetTransform().SetLocalScale(glm::vec3(2));
    parent->GetTransform().SetLocalRotation(AboutY(90));
    SceneObject* child = world.CreateObject("Child");
    child->GetTransform().SetParent(&parent->GetTransform(), false);
    child->GetTransform().SetLocalPosition({0, 0, 1});
    auto* box = child->AddComponent<BoxCollider>();
    box->size = {1, 1, 3};
    eng::Bounds b = box->WorldBounds();
    // The child's offset of 1 along z is doubled and turned onto x, giving 2; its length of 3
    // becomes 6 along x, an extent of 3.
    EXPECT_NEAR(b.center.x, 2, 1e-5);
    EXPECT_NEAR(b.center.z, 100, 1e-5);
    EXPECT_NEAR(b.extents.x, 3, 1e-5);
    EXPECT_NEAR(b.extents.z, 1, 1e-5);

    auto* sphere = child->AddComponent<SphereCollider>();
    child->GetTransform().SetLocalScale({1, 3, 0.5f});
    sphere->radius = 0.5f;
    // The parent's 2 times the child's 3 gives a largest scale of 6, and 6 x 0.5 = 3.
    EXPECT_NEAR(sphere->WorldRadius(), 3.0f, 1e-5)
        << "largest axis of the lossy scale (2 x 3 x 0.5)";
    EXPECT_NEAR(sphere->WorldBounds().extents.y, 3.0f, 1e-5);
}

TEST(PhysicsShapes, OverlapsAreExactWhereBoundsWouldSayYes) {
    eng::World world;
    // `size` is the radius of a sphere but the full edge of a cube. The return type is spelled out
    // because the two branches return different pointer types.
    auto make = [&](bool sphere, glm::vec3 pos, float yaw, float size) -> Collider* {
        SceneObject* o = world.CreateObject("o");
        o->GetTransform().SetPosition(pos);
        o->GetTransform().SetLocalRotation(AboutY(yaw));
        if (sphere) {
            auto* s = o->AddComponent<SphereCollider>();
            s->radius = size;
            return s;
        }
        auto* b = o->AddComponent<BoxCollider>();
        b->size = glm::vec3(size);
        return b;
    };
    struct Case {
        const char* what;
        bool aSphere;
        glm::vec3 aPos;
        float aYaw, aSize;
        bool bSphere;
        glm::vec3 bPos;
        float bYaw, bSize;
        bool overlap;
    };
    // The distances sit close to the limit. Off the corner, the gap is 0.4 x 1.414 = 0.57, over
    // the radius 0.5; on it, 0.3 x 1.414 = 0.42. The turned box reaches 0.707 along x, so a sphere
    // at 0.9 is 0.193 away, within 0.2, and a unit box at 1.15 is nearer than 0.707 + 0.5 = 1.207.
    // Shapes that just touch count as overlapping.
    const Case cases[] = {
        {"sphere off a box corner", true, {0.9f, 0.9f, 0}, 0, 0.5f, false, {0, 0, 0}, 0, 1, false},
        {"sphere on a box corner", true, {0.8f, 0.8f, 0}, 0, 0.5f, false, {0, 0, 0}, 0, 1, true},
        {"sphere near a turned box's corner",
         true,
         {0.9f, 0, 0},
         0,
         0.2f,
         false,
         {0, 0, 0},
         45,
         1,
         true},
        {"sphere off a turned box's edge",
         true,
         {0.7f, 0, 0.7f},
         0,
         0.2f,
         false,
         {0, 0, 0},
         45,
         1,
         false},
        {"spheres apart diagonally",
         true,
         {0, 0, 0},
         0,
         0.5f,
         true,
         {0.75f, 0.75f, 0},
         0,
         0.5f,
         false},
        {"spheres touching", true, {0, 0, 0}, 0, 0.5f, true, {1, 0, 0}, 0, 0.5f, true},
        {"turned box beside a corner", false, {0, 0, 0}, 45, 1, false, {1, 0, 1}, 0, 1, false},
        {"turned box into a face", false, {0, 0, 0}, 45, 1, false, {1.15f, 0, 0}, 0, 1, true},
        {"boxes touching faces", false, {0, 0, 0}, 0, 1, false, {1, 0, 0}, 0, 1, true},
    };
    for (const auto& c : cases) {
        Collider* a = make(c.aSphere, c.aPos, c.aYaw, c.aSize);
        Collider* b = make(c.bSphere, c.bPos, c.bYaw, c.bSize);
        // Guards the cases themselves: if the bounds were apart, a "no overlap" would say nothing
        // about the exact test.
        EXPECT_TRUE(a->WorldBounds().Intersects(b->WorldBounds()))
            << c.what << ": bounds meet in every case";
        EXPECT_EQ(a->Overlaps(*b), c.overlap) << c.what;
        EXPECT_EQ(b->Overlaps(*a), c.overlap) << c.what << " (the other way round)";
    }
}

// --- trigger reports ------------------------------------------------------------------------

TEST_F(PhysicsTest, EnterStayOncePerFixedStepThenExit) {
    Volume("Gate", {0, 0, 5});
    SceneObject* player = Body("Player", {0, 0, 0});
    auto* counter = player->AddComponent<StepCounter>();
    FixedStep();
    EXPECT_TRUE(Take().empty());

    player->GetTransform().SetPosition({0, 0, 5.2f});
    FixedStep();
    EXPECT_EQ(Take(), (Events{"Gate Enter Player", "Player Enter Gate"}));
    // A pair counts once, although both of its sides get a report.
    EXPECT_EQ(physics().OverlapCount(), 1u);

    // Rendered frames and fixed steps do not line up: stays follow the steps.
    counter->steps = 0;
    for (int i = 0; i < 50; ++i) world.Frame(1.0f / 60.0f);
    Events stays = Take();
    ASSERT_GT(counter->steps, 30);
    // One stay for each side in each step and nothing else: a second enter or a missed step would
    // change the total.
    EXPECT_EQ(stays.size(), static_cast<size_t>(2 * counter->steps));
    EXPECT_EQ(std::count(stays.begin(), stays.end(), "Gate Stay Player"), counter->steps);

    world.Frame(0.06f);  // three fixed steps in one frame
    // Looks at the list without emptying it, so the Take() that follows is needed before the exit
    // is checked.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Player Stay Gate"), 3);
    Take();

    player->GetTransform().SetPosition({0, 0, 7});
    FixedStep();
    EXPECT_EQ(Take(), (Events{"Gate Exit Player", "Player Exit Gate"}));
    // The exit is reported once; a further step apart stays silent.
    FixedStep();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(physics().OverlapCount(), 0u);
}

TEST_F(PhysicsTest, PairsNeedATriggerAndABody) {
    Volume("TriggerA", {0, 0, 0});
    Volume("TriggerB", {0, 0, 0.5f});
    SceneObject* wall = world.CreateObject("Solid");
    wall->AddComponent<BoxCollider>();
    Record(wall);
    SceneObject* bodyA = Body("BodyA", {0.2f, 0, 0});
    Body("BodyB", {0.4f, 0, 0});
    // The body's own trigger (a pickup radius, say) never meets the body's colliders.
    SceneObject* magnet = Volume("Magnet", {0, 0, 0}, glm::vec3(3));
    // As a child of BodyA the magnet now belongs to that body, and `true` keeps it where it stands
    // in the world.
    magnet->GetTransform().SetParent(&bodyA->GetTransform(), true);
    FixedStep();
    Events got = Take();
    std::sort(got.begin(), got.end());
    // Triggers without a body do not meet each other, nor the solid one, and two bodies
    // without a trigger do not meet at all.
    for (const auto& e : got) {
        // The magnet overlaps the solid box and has both a trigger and a body, yet they make no
        // pair: the body has to be on the side facing a trigger, and the solid box has neither.
        EXPECT_EQ(e.find("Solid"), std::string::npos) << e;
        EXPECT_NE(e, "TriggerA Enter TriggerB");
        EXPECT_NE(e, "BodyA Enter BodyB");
        EXPECT_NE(e, "Magnet Enter BodyA");
    }
    EXPECT_NE(std::find(got.begin(), got.end(), "Magnet Enter BodyB"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "Magnet Enter TriggerA"), got.end())
        << "two triggers meet when one of them has a body";
    EXPECT_NE(std::find(got.begin(), got.end(), "TriggerA Enter Magnet"), got.end());
}

TEST_F(PhysicsTest, BothVolumesAroundABodyReportInOneStepInIdOrder) {
    // First spans z 0.5 to 3.5 and Second -1.5 to 1.5. Going along z would meet Second first, so
    // the expected order shows that reports do not depend on position.
    Volume("First", {0, 0, 2}, {1, 1, 3});  // registered first, lies further along z
    Volume("Second", {0, 0, 0}, {1, 1, 3});
    Body("Player", {0, 0, 1});
    FixedStep();
    EXPECT_EQ(Take(), (Events{"First Enter Player", "Player Enter First", "Second Enter Player",
                              "Player Enter Second"}));
}

TEST_F(PhysicsTest, ChildColliderReportsTheChildObject) {
    SceneObject* gate = world.CreateObject("Gate");
    Record(gate);
    SceneObject* volume = Volume("Volume", {0, 0, 0});
    volume->GetTransform().SetParent(&gate->GetTransform(), false);
    gate->GetTransform().SetPosition({0, 0, 10});

    // Has the body but no collider, while the hitbox has the collider but no body.
    SceneObject* player = world.CreateObject("Player");
    player->AddComponent<RigidBody>();
    Record(player);
    SceneObject* hitbox = world.CreateObject("Hitbox");
    hitbox->GetTransform().SetParent(&player->GetTransform(), false);
    hitbox->AddComponent<BoxCollider>();
    Record(hitbox);
    player->GetTransform().SetPosition({0, 0, 10});
    FixedStep();
    // Gate and Player have recorders too, and neither writes: a report goes to the object that
    // holds the collider, not to its parent or to the body's object.
    EXPECT_EQ(Take(), (Events{"Volume Enter Hitbox", "Hitbox Enter Volume"}));
}

TEST_F(PhysicsTest, LeavingOneVolumeForTheNextExitsFirst) {
    // B is made before A on purpose: by creation order alone, entering B would be reported ahead
    // of leaving A.
    Volume("B", {0, 0, 1});
    Volume("A", {0, 0, 0});
    SceneObject* player = Body("Player", {0, 0, 0});
    // Small enough to lie in one volume at a time: the volumes meet at z = 0.5, and the player
    // reaches only 0.1 to each side.
    player->GetComponent<BoxCollider>()->size = glm::vec3(0.2f);
    FixedStep();
    EXPECT_EQ(Take(), (Events{"A Enter Player", "Player Enter A"}));
    player->GetTransform().SetPosition({0, 0, 1});
    FixedStep();
    EXPECT_EQ(Take(),
              (Events{"A Exit Player", "Player Exit A", "B Enter Player", "Player Enter B"}));
}

TEST_F(PhysicsTest, ObjectDestroyedInsideItsEnterGetsNothingMore) {
    SceneObject* coin = Volume("Coin", {0, 0, 0});
    coin->GetComponent<TriggerRecorder>()->onReport = [this](TriggerRecorder& r,
                                                             const std::string& kind) {
        if (kind == "Enter") world.Destroy(&r.Owner());
    };
    Record(coin);  // a second component on the coin: too late, the coin is gone
    Body("Player", {0, 0, 0});
    FixedStep();
    // Only the first recorder is heard: the coin's second one and the player's side are both
    // dropped once the coin is destroyed.
    EXPECT_EQ(Take(), (Events{"Coin Enter Player"}));
    for (int i = 0; i < 3; ++i) FixedStep();
    EXPECT_TRUE(Take().empty()) << "no stay, and no exit on either side";
    EXPECT_EQ(physics().OverlapCount(), 0u);
}

TEST_F(PhysicsTest, BodyDestroyedInOneReportGetsNoOtherReportOfThePass) {
    // Made before the volumes, yet the expected line comes from Death: the trigger side of a pair
    // is told first.
    SceneObject* player = Body("Player", {0, 0, 0});
    SceneObject* death = Volume("Death", {0, 0, 0});
    Volume("Coin", {0, 0, 0});
    death->GetComponent<TriggerRecorder>()->onReport =
        [this, player](TriggerRecorder&, const std::string&) { world.Destroy(player); };
    FixedStep();
    // The player's own report for this pair and the whole pair with Coin are dropped, although
    // Coin itself is still there.
    EXPECT_EQ(Take(), (Events{"Death Enter Player"}));
    FixedStep();
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhysicsTest, DestroyedOrDeactivatedSidesEndSilently) {
    SceneObject* gate = Volume("Gate", {0, 0, 0});
    SceneObject* player = Body("Player", {0, 0, 0});
    FixedStep();
    EXPECT_EQ(Take().size(), 2u);

    gate->SetActive(false);
    FixedStep();
    EXPECT_TRUE(Take().empty()) << "deactivation is no exit";
    gate->SetActive(true);
    FixedStep();
    EXPECT_EQ(Take(), (Events{"Gate Enter Player", "Player Enter Gate"}))
        << "back again: a new enter";

    // Switching off just the collider ends the pair as silently as switching off the object, and
    // switching it on again counts as a new enter.
    gate->GetComponent<BoxCollider>()->SetEnabled(false);
    FixedStep();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(physics().OverlapCount(), 0u);
    gate->GetComponent<BoxCollider>()->SetEnabled(true);
    FixedStep();
    EXPECT_EQ(Take().size(), 2u);

    // Destroyed during the step, before the pass: no report, no exit for the player.
    class DestroyInStep : public eng::Component {
    public:
        SceneObject* target = nullptr;
        // The target is cleared after use, so later steps do not ask for the same object to be
        // destroyed again.
        void PhysicsStep() override {
            if (target) GetWorld().Destroy(target);
            target = nullptr;
        }
    };
    player->AddComponent<DestroyInStep>()->target = gate;
    FixedStep();  // the new component starts
    FixedStep();
    EXPECT_TRUE(Take().empty());
    // Only the player's collider is left: the gate's is out of the physics records as well as out
    // of the reports.
    EXPECT_EQ(physics().ColliderCount(), 1u);
}

TEST_F(PhysicsTest, AFailingReportIsLoggedWithTheObjectAndOthersStillHearIt) {
    eng::LogCapture logs;
    SceneObject* gate = Volume("Gate", {0, 0, 0});
    gate->GetComponent<TriggerRecorder>()->throwOnEnter = true;
    Record(gate);
    Record(gate)->SetEnabled(false);  // a switched-off component hears nothing
    Body("Player", {0, 0, 0});
    FixedStep();
    // The first two lines are the failing recorder, which writes before it throws, and the second
    // recorder on the same object. The player's side is still told after the failure.
    EXPECT_EQ(Take(), (Events{"Gate Enter Player", "Gate Enter Player", "Player Enter Gate"}));
    EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "Gate OnTriggerEnter: boom"));
    FixedStep();
    // Two recorders on the gate and one on the player each write a stay; the throw is limited to
    // enters.
    EXPECT_EQ(Take().size(), 3u) << "the pair goes on";
}

TEST_F(PhysicsTest, SweepFindsExactlyThePairsOfAFullComparison) {
    // A fixed seed, so a failing scene can be produced again.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> xy(-4, 4), z(0, 300), size(0.2f, 5), yaw(0, 90),
        coin(0, 1);
    std::vector<Collider*> all;
    for (int i = 0; i < 400; ++i) {
        // The number in the name is also the index in `all`, which lets names from the reports be
        // matched with pairs from the double loop.
        SceneObject* o = world.CreateObject("o" + std::to_string(i));
        o->GetTransform().SetPosition({xy(rng), xy(rng), z(rng)});
        o->GetTransform().SetLocalRotation(AboutY(yaw(rng)));
        if (coin(rng) < 0.1f) o->AddComponent<RigidBody>();
        Collider* c;
        if (coin(rng) < 0.3f) {
            auto* s = o->AddComponent<SphereCollider>();
            s->radius = size(rng) * 0.5f;
            c = s;
        } else {
            auto* b = o->AddComponent<BoxCollider>();
            b->size = {size(rng), size(rng), size(rng)};
            c = b;
        }
        c->isTrigger = coin(rng) < 0.5f;
        Record(o);
        all.push_back(c);
    }
    // Looking at the object alone is enough here because no object has a parent.
    auto hasBody = [](Collider* c) { return c->Owner().GetComponent<RigidBody>() != nullptr; };
    auto check = [&](const char* round) {
        std::set<std::pair<std::string, std::string>> want;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                Collider *a = all[i], *b = all[j];
                // The same pairing rule as the pass, tried on all 400 x 399 / 2 = 79,800 pairs:
                // one side is a trigger and the other has a body.
                bool pairs = (a->isTrigger && hasBody(b)) || (b->isTrigger && hasBody(a));
                if (pairs && a->Overlaps(*b)) want.insert({a->Name(), b->Name()});
            }
        // Two empty sets would compare equal, so a scene without overlaps must not pass. A failure
        // here leaves only this lambda; later rounds still run.
        ASSERT_GT(want.size(), 20u) << round << ": the scene should have some overlaps";
        FixedStep();
        std::set<std::pair<std::string, std::string>> got;
        for (const auto& e : Take()) {
            auto sp1 = e.find(' '), sp2 = e.rfind(' ');
            // Exits name pairs that have just ended. Enters and stays both mean the pair exists
            // now, and the set folds the reports of its two sides into one.
            if (e.find(" Exit ") != std::string::npos) continue;
            std::string a = e.substr(0, sp1), b = e.substr(sp2 + 1);
            // Compared as numbers, since as text "o10" sorts before "o9". The lower number goes
            // first, as in `want`.
            if (std::stoi(a.substr(1)) > std::stoi(b.substr(1))) std::swap(a, b);
            got.insert({a, b});
        }
        EXPECT_EQ(got, want) << round;
        // Catches a pair that is kept in the records but not reported, which the names alone would
        // miss.
        EXPECT_EQ(physics().OverlapCount(), want.size()) << round;
    };
    check("first pass");
    std::uniform_real_distribution<float> nudge(-0.7f, 0.7f);
    // Small shifts along z leave the order nearly as it was, while the shuffle below breaks it up;
    // both also make pairs end, which the first pass cannot show.
    for (Collider* c : all) c->GetTransform().Translate({0, 0, nudge(rng)});
    check("after small moves");
    for (Collider* c : all) c->GetTransform().SetPosition({xy(rng), xy(rng), z(rng)});
    check("after a shuffle");
}

TEST(PhysicsTypes, CollidersLoadFromSceneData) {
    // Done before the document is built, so that the component names in it can be resolved.
    eng::RegisterPhysicsTypes();
    eng::World world;
    auto doc = eng::Json::parse(R"({"objects": [
        {"name": "Gate", "transform": {"position": [0, 0, 3]},
         "components": {"BoxCollider": {"isTrigger": true, "center": [0, 1, 0], "size": [4, 2, 0.5]}}},
        {"name": "Player", "transform": {"position": [0, 0, 3]},
         "components": {"RigidBody": {}, "SphereCollider": {"radius": 0.75}}}]})");
    auto built = eng::BuildSceneDocument(world, doc, "physics.json");
    // Stops here with the list of problems, so a failed build is never committed. After the commit
    // `built` has been moved from.
    ASSERT_TRUE(built.Ok()) << built.problems.Report();
    world.Commit(std::move(built), nullptr, nullptr);
    auto* box = world.FindObjectOfType<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->size, glm::vec3(4, 2, 0.5f));
    EXPECT_FLOAT_EQ(world.FindObjectOfType<SphereCollider>()->radius, 0.75f);
    world.Frame(0.02f);
    // The box covers y from 0 to 2 and the sphere's centre is at y = 0, so they overlap; the
    // trigger flag and the body both have to load for the pair to count.
    EXPECT_EQ(world.Get<eng::Physics>().OverlapCount(), 1u);
}
