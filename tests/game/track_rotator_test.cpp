// The rotator's list on a long track: many pickups taken in any order leave it, the
// rest keep spinning at their own speeds, including after the list closes its gaps.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/triggerables/collectable_rotator.hpp"
#include "game/core/triggerables/rotatable.hpp"
#include "tests/game/track_fixture.hpp"

using Core::Triggerables::CollectableRotator;
using Core::Triggerables::Rotatable;

namespace {

class TrackRotator : public tracktest::TrackWorld {};

float Yaw(const Rotatable& r) {
    glm::vec3 f = r.GetTransform().LocalRotation() * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

TEST_F(TrackRotator, TakenPickupsLeaveInAnyOrderAndTheRestSpinOn) {
    std::string list;
    for (int i = 0; i < 200; ++i)
        list += std::string(i ? "," : "") +
                R"({"prefab": "track/coin", "transform": {"position": [0, 0, )" +
                std::to_string(10 + 2 * i) + "]}}";
    std::vector<Rotatable*> coins;
    for (eng::SceneObject* o : Build("[" + list + "]"))
        coins.push_back(o->GetComponent<Rotatable>());
    Build(R"([{"name": "Rotator", "components": {"CollectableRotator": {}}}])");
    auto* rotator = Named("Rotator").at(0)->GetComponent<CollectableRotator>();
    ASSERT_EQ(rotator->Count(), 200u);

    // Three rounds of takings, from both ends and the middle; the second leaves more
    // gaps than entries, so the list closes them.
    std::vector<Rotatable*> kept = coins;
    size_t taken = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<Rotatable*> next;
        for (size_t i = 0; i < kept.size(); ++i) {
            if ((i + static_cast<size_t>(round)) % 3 != 0) {
                next.push_back(kept[i]);
                continue;
            }
            world->Destroy(&kept[i]->Owner());
            ++taken;
        }
        kept = next;
        Steps(1);
        EXPECT_EQ(rotator->Count(), 200u - taken) << "round " << round;
    }
    // Those left turn at their own speeds from here on: 0.2 s more.
    std::vector<float> before;
    for (Rotatable* r : kept) before.push_back(Yaw(*r));
    Steps(10);
    for (size_t i = 0; i < kept.size(); ++i) {
        float turned = std::remainder(Yaw(*kept[i]) - before[i], 360.0f);
        EXPECT_NEAR(turned, kept[i]->RotationSpeed() * 0.2f, 0.05f) << i;
    }
}

TEST_F(TrackRotator, ARotatorWrittenBeforeItsPickupsSpinsThem) {
    // One file: the rotator's OnCreate runs before the pickups' own, which draw the speeds.
    auto roots = Build(R"([{"name": "Rotator", "components": {"CollectableRotator": {}}},
                           {"prefab": "track/coin", "transform": {"position": [0, 0, 10]}}])");
    ASSERT_EQ(roots.size(), 2u);
    auto* coin = roots[1]->GetComponent<Rotatable>();
    EXPECT_EQ(roots[0]->GetComponent<CollectableRotator>()->Count(), 1u);
    Steps(10);
    EXPECT_NEAR(Yaw(*coin), coin->RotationSpeed() * 0.2f, 0.05f);
    EXPECT_GT(Yaw(*coin), 5.0f);
}

TEST_F(TrackRotator, EveryFrameLengthTurnsByTheSpeedAndKeepsTheRotationUnit) {
    // Short and long frames, and a slowed or hurried clock: the turn per frame runs from
    // a fraction of a degree to tens of degrees, and each pickup is turned thousands of
    // times, so an error in the turn or in keeping the rotation unit adds up.
    struct Case {
        float frame;
        float timeScale;
        int frames;
    };
    const Case cases[] = {
        {1 / 240.0f, 1, 2400}, {1 / 60.0f, 1, 3000}, {0.1f, 1, 600},
        {0.1f, 0.5f, 600},     {0.1f, 6, 300},  // up to 54 degrees a frame
    };
    std::vector<Rotatable*> coins;
    for (int i = 0; i < 6; ++i)
        for (eng::SceneObject* o :
             Build(R"([{"prefab": "track/coin", "transform": {"position": [)" + std::to_string(i) +
                   ", 0, 10]}}]"))
            coins.push_back(o->GetComponent<Rotatable>());
    Build(R"([{"name": "Rotator", "components": {"CollectableRotator": {}}}])");
    Steps(1);
    for (const Case& c : cases) {
        std::vector<float> before;
        for (Rotatable* r : coins) before.push_back(Yaw(*r));
        world->time.timeScale = c.timeScale;
        for (int f = 0; f < c.frames; ++f) world->Frame(c.frame);
        world->time.timeScale = 1;
        for (size_t i = 0; i < coins.size(); ++i) {
            const double expected =
                static_cast<double>(coins[i]->RotationSpeed()) * c.frame * c.timeScale * c.frames;
            const float turned = std::remainder(Yaw(*coins[i]) - before[i], 360.0f);
            EXPECT_NEAR(turned, std::remainder(expected, 360.0), 0.05)
                << "frame " << c.frame << " x" << c.timeScale << ", coin " << i;
            const glm::quat& q = coins[i]->GetTransform().LocalRotation();
            EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f) << "frame " << c.frame << ", coin " << i;
            EXPECT_NEAR(std::abs(q.x) + std::abs(q.z), 0.0f, 1e-5f) << "about y only";
        }
    }
}

}  // namespace
