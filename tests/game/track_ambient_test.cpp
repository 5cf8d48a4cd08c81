// Spinning pickups and bobbing clouds.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/cloud.hpp"
#include "game/core/triggerables/collectable_rotator.hpp"
#include "game/core/triggerables/rotatable.hpp"
#include "tests/game/track_fixture.hpp"

using Core::Triggerables::CollectableRotator;
using Core::Triggerables::Rotatable;

namespace {

// Checks the motion that track objects have by themselves: coins turned by rotator components, and
// a cloud moving down from its starting height and back. The coin tests compare the angle a coin
// has turned with the speed it drew for itself. Coins are built before the rotators, since a
// rotator already holds its list of active pickups when its build returns. A Reset frees the
// world, so object pointers from an earlier pass of a loop must not be used after it.
class TrackAmbient : public tracktest::TrackWorld {
protected:
    std::vector<Rotatable*> Coins(int n) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += std::string(i ? "," : "") +
                    R"({"prefab": "track/coin", "transform": {"position": [0, 0, )" +
                    std::to_string(10 + 2 * i) + "]}}";
        std::vector<Rotatable*> out;
        for (eng::SceneObject* o : Build("[" + list + "]"))
            out.push_back(o->GetComponent<Rotatable>());
        return out;
    }
    void Rotators(int n) {
        for (int i = 0; i < n; ++i)
            Build(R"([{"name": "Rotator", "components": {"CollectableRotator": {}}}])");
    }
    // Degrees turned about the local y axis, from a start of no rotation.
    static float Yaw(const Rotatable& r) {
        // Follows the forward axis through the turn: a quarter turn carries it to (1, 0, 0), and
        // atan2(1, 0) is 90 degrees. The result lies within -180..180, so a test has to keep the
        // total turn under half a circle.
        glm::vec3 f = r.GetTransform().LocalRotation() * glm::vec3(0, 0, 1);
        return glm::degrees(std::atan2(f.x, f.z));
    }
};

TEST_F(TrackAmbient, EveryPickupDrawsItsOwnSpeedAboutItsUpAxis) {
    auto coins = Coins(40);
    ASSERT_EQ(coins.size(), 40u);
    float lo = 1e9f, hi = -1e9f;
    for (Rotatable* r : coins) {
        ASSERT_NE(r, nullptr);
        EXPECT_GE(r->RotationSpeed(), Rotatable::MIN_SPEED);
        EXPECT_LE(r->RotationSpeed(), Rotatable::MAX_SPEED);
        EXPECT_EQ(r->RotationVector(), glm::vec3(0, r->RotationSpeed(), 0));
        lo = std::min(lo, r->RotationSpeed());
        hi = std::max(hi, r->RotationSpeed());
    }
    EXPECT_GT(hi - lo, 20) << "speeds are drawn, not shared";
}

TEST_F(TrackAmbient, EachRotatorInTheSceneTurnsEveryPickupOnce) {
    for (int rotators : {0, 1, 2}) {
        SCOPED_TRACE(rotators);
        Reset(9);
        auto coins = Coins(3);
        Rotators(rotators);
        Steps(25);  // half a second
        for (Rotatable* r : coins) {
            // 25 steps of 0.02 s make 0.5 s, so a coin with speed 60 should have turned 0, 30 and
            // 60 degrees under none, one and two rotators.
            EXPECT_NEAR(Yaw(*r), r->RotationSpeed() * 0.5f * static_cast<float>(rotators), 0.05f);
            glm::vec3 up = r->GetTransform().LocalRotation() * glm::vec3(0, 1, 0);
            EXPECT_NEAR(up.y, 1, 1e-5) << "only about the local y axis";
        }
    }
}

TEST_F(TrackAmbient, ADestroyedPickupLeavesTheRotatorAndALateOneNeverSpins) {
    auto coins = Coins(2);
    // Built before the rotator on purpose: it is passed over for being inactive, not for being
    // absent when the pickups are gathered.
    auto late = Build(R"([{"prefab": "track/coin", "active": false}])");
    Rotators(1);
    auto* rotator = Named("Rotator").at(0)->GetComponent<CollectableRotator>();
    EXPECT_EQ(rotator->Count(), 2u) << "an inactive pickup is not collected";

    world->Destroy(&coins[0]->Owner());
    eng::LogCapture log;
    // Gives the requested destruction a frame to go through before the rotator's count is read
    // again.
    Steps(1);
    EXPECT_EQ(rotator->Count(), 1u);
    late.at(0)->SetActive(true);
    Steps(10);
    EXPECT_FALSE(log.Contains(eng::LogLevel::Error, ""));
    EXPECT_NEAR(Yaw(*late.at(0)->GetComponent<Rotatable>()), 0, 1e-5);
    EXPECT_GT(Yaw(*coins[1]), 1);
}

TEST_F(TrackAmbient, ACloudBobsDownAndBackAfterItsDelay) {
    struct Case {
        float yMove;
    };
    for (const Case c : {Case{1.0f}, Case{0.0f}}) {
        SCOPED_TRACE(c.yMove);
        Reset(21);
        auto roots = Build(R"([{"prefab": "track/cloud", "transform": {"position": [8, 12, 40]},
                                "override": {"Cloud": {"yMove": )" +
                           std::to_string(c.yMove) + "}}}]");
        ASSERT_EQ(roots.size(), 1u);
        auto* cloud = roots.front()->GetComponent<Core::Cloud>();
        // The cloud varies the configured distance by up to half: 1 allows 0.5 to 1.5, while 0
        // leaves exactly 0, a cloud that stands still yet must report that it is bobbing.
        EXPECT_GE(cloud->YMove(), 0.5f * c.yMove);
        EXPECT_LE(cloud->YMove(), 1.5f * c.yMove);

        Seconds(Core::Cloud::MAX_START_DELAY + 0.05f);
        EXPECT_TRUE(cloud->Bobbing()) << "started within the longest delay";
        float lowest = 12, highest = 12;
        for (int i = 0; i < 500; ++i) {  // ten seconds: down, up, down and part of the way up
            Steps(1);
            float y = cloud->GetTransform().Position().y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
        EXPECT_NEAR(lowest, 12 - cloud->YMove(), 0.01f);
        EXPECT_NEAR(highest, 12, 0.01f);
        EXPECT_TRUE(cloud->Bobbing()) << "the bob never ends";
    }
}

}  // namespace
