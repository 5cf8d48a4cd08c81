// A transform's change tracking: a set that changes a value, by as little as one bit,
// stamps the transform and tells its watcher; a set to the value already held does
// neither, and what is kept from before (the world matrix) stays the one a fresh
// transform gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

namespace {

struct CountingWatcher : eng::TransformWatcher {
    int reports = 0;
    void OnTransformChanged(eng::Transform&, bool) override { ++reports; }
};

TEST(TransformChanges, OnlyASetThatChangesTheHeldBitsStampsAndReports) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(eng::Transform&)> before;  // may stamp: not counted
        std::function<void(eng::Transform&)> set;
        bool changes;
    };
    const Case cases[] = {
        {"the held local position again", nullptr,
         [](eng::Transform& t) { t.SetLocalPosition(t.LocalPosition()); }, false},
        {"the held local scale again", nullptr,
         [](eng::Transform& t) { t.SetLocalScale(t.LocalScale()); }, false},
        {"the held Euler angles again",
         [](eng::Transform& t) {
             t.SetLocalEulerAngles({10, 30, 0});
         },
         [](eng::Transform& t) {
             t.SetLocalEulerAngles({10, 30, 0});
         },
         false},
        // Under a turned and scaled parent: the second set works out the very local
        // values the first one wrote (a canvas put on the screen every frame).
        {"the same world position twice",
         [](eng::Transform& t) {
             t.SetPosition({0.3f, 7, 1});
         },
         [](eng::Transform& t) {
             t.SetPosition({0.3f, 7, 1});
         },
         false},
        {"the same world rotation twice",
         [](eng::Transform& t) {
             t.SetRotation(eng::QuatFromEuler({0, 45, 5}));
         },
         [](eng::Transform& t) {
             t.SetRotation(eng::QuatFromEuler({0, 45, 5}));
         },
         false},
        {"the held NaN again",
         [nan](eng::Transform& t) {
             t.SetLocalPosition({nan, 0, 0});
         },
         [nan](eng::Transform& t) {
             t.SetLocalPosition({nan, 0, 0});
         },
         false},
        // Values that compare equal, or nearly, but are not the ones held.
        {"-0 for 0", nullptr,
         [](eng::Transform& t) {
             t.SetLocalPosition({t.LocalPosition().x, -0.0f, t.LocalPosition().z});
         },
         true},
        {"a position one step of a float away", nullptr,
         [](eng::Transform& t) {
             glm::vec3 p = t.LocalPosition();
             p.x = std::nextafter(p.x, 10.0f);
             t.SetLocalPosition(p);
         },
         true},
        {"a scale one step of a float away", nullptr,
         [](eng::Transform& t) {
             glm::vec3 s = t.LocalScale();
             s.z = std::nextafter(s.z, 0.0f);
             t.SetLocalScale(s);
         },
         true},
        {"a number for a NaN",
         [nan](eng::Transform& t) {
             t.SetLocalPosition({nan, 0, 0});
         },
         [](eng::Transform& t) {
             t.SetLocalPosition({0, 0, 0});
         },
         true},
        {"another rotation", nullptr,
         [](eng::Transform& t) {
             t.SetLocalEulerAngles({0, 0.01f, 0});
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        eng::World world;
        CountingWatcher watcher;
        world.transformWatcher = &watcher;
        eng::SceneObject* parent = world.CreateObject("Parent");
        parent->GetTransform().SetLocalPosition({5, -2, 3});
        parent->GetTransform().SetLocalEulerAngles({0, 33, 0});
        parent->GetTransform().SetLocalScale({0.7f, 1.3f, 1});
        eng::Transform& t = world.CreateObject("Child")->GetTransform();
        t.SetParent(&parent->GetTransform(), false);
        t.SetLocalPosition({1, 0, -2});
        t.SetLocalScale({2, 2, 2});
        t.AddWatch();
        if (k.before) k.before(t);
        const uint64_t stamp = t.Stamp();
        const int reports = watcher.reports;
        k.set(t);
        EXPECT_EQ(t.Stamp() != stamp, k.changes);
        EXPECT_EQ(watcher.reports - reports, k.changes ? 1 : 0);
        world.transformWatcher = nullptr;
    }
}

TEST(TransformChanges, TheKeptWorldMatrixFollowsEverySetThatChangesSomething) {
    eng::World world;
    eng::Transform& parent = world.CreateObject("Parent")->GetTransform();
    eng::Transform& t = world.CreateObject("Child")->GetTransform();
    t.SetParent(&parent, false);
    // The product made afresh from the values held now.
    auto local = [](const eng::Transform& x) {
        return glm::translate(glm::mat4(1.0f), x.LocalPosition()) *
               glm::mat4_cast(x.LocalRotation()) * glm::scale(glm::mat4(1.0f), x.LocalScale());
    };
    auto fresh = [&] { return local(parent) * local(t); };
    t.SetLocalPosition({1, 2, 3});
    EXPECT_EQ(t.LocalToWorld(), fresh());
    t.SetLocalPosition({1, 2, 3});  // no change: the kept matrix holds
    EXPECT_EQ(t.LocalToWorld(), fresh());
    parent.SetLocalPosition({0, 0, 10});
    t.SetLocalPosition({1, 2, 3});  // no change here, but the parent moved
    EXPECT_EQ(t.LocalToWorld(), fresh());
    t.SetLocalScale({1, 1, 2});
    parent.SetLocalEulerAngles({0, 90, 0});
    EXPECT_EQ(t.LocalToWorld(), fresh());
    EXPECT_NE(t.LocalToWorld(), glm::mat4(1.0f));
}

}  // namespace
