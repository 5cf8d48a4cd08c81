// Walls: pushing the character out when it runs into the front, blocking the steering
// towards the wall while it touches it.
#include <gtest/gtest.h>

#include "game/core/wall.hpp"
#include "tests/game/track_fixture.hpp"

namespace {

// The wall prefab's box: 2 wide, 0.8 deep; the test character's is 0.8 by 0.8.
constexpr float WALL_HALF_X = 1.0f;
constexpr float WALL_HALF_Z = 0.4f;
constexpr float PLAYER_HALF_X = 0.4f;
constexpr float WALL_X = 1.0f;
constexpr float WALL_Z = 20.0f;

class TrackWalls : public tracktest::TrackWorld {
protected:
    Core::Wall* PlaceWall(float x, float z) {
        auto roots = Build(R"([{"prefab": "track/wall", "transform": {"position": [)" +
                           std::to_string(x) + ", 0, " + std::to_string(z) + "]}}]");
        return roots.empty() ? nullptr : roots.front()->GetComponent<Core::Wall>();
    }
};

TEST_F(TrackWalls, EnteringPushesOutOnlyHeadOnAndAlwaysBlocksTowardsTheWall) {
    struct Case {
        const char* name;
        float x, z;  // where the character enters
        float expectedX;
        bool left, right;  // blocked afterwards
        bool pushed;
    };
    const float front =
        WALL_Z - WALL_HALF_Z - 0.3f;  // origin before the near face, box overlapping it
    const float side = WALL_Z;        // origin already past the near face
    const Case cases[] = {
        {"head-on, wall to the right", WALL_X - 0.5f, front, WALL_X - WALL_HALF_X - PLAYER_HALF_X,
         false, true, true},
        {"head-on, wall to the left", WALL_X + 0.5f, front, WALL_X + WALL_HALF_X + PLAYER_HALF_X,
         true, false, true},
        {"head-on, dead centre", WALL_X, front, WALL_X + WALL_HALF_X + PLAYER_HALF_X, false, false,
         true},
        {"from the left side", WALL_X - 1.35f, side, WALL_X - 1.35f, false, true, false},
        {"from the right side", WALL_X + 1.35f, side, WALL_X + 1.35f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(11);
        Core::Wall* wall = PlaceWall(WALL_X, WALL_Z);
        Core::Player* p = SpawnPlayer();
        ASSERT_TRUE(wall && p);
        eng::TraceCapture trace;
        MoveTo(p, {c.x, 0, c.z});
        EXPECT_NEAR(p->GetTransform().Position().x, c.expectedX, 1e-4);
        EXPECT_FLOAT_EQ(p->GetTransform().Position().z, c.z)
            << "only the sideways position changes";
        EXPECT_EQ(p->LeftMovementBlocked, c.left);
        EXPECT_EQ(p->RightMovementBlocked, c.right);
        EXPECT_TRUE(wall->PlayerNearWall());
        auto walls = trace.Of("wall");
        ASSERT_EQ(walls.size(), 1u);
        EXPECT_EQ(walls[0]["pushed"], c.pushed);
    }
}

TEST_F(TrackWalls, LeavingEitherOfTwoWallsClearsBothFlags) {
    // Two walls end to end on the right of the character; it slides along both.
    Core::Wall* first = PlaceWall(WALL_X, WALL_Z);
    Core::Wall* second = PlaceWall(WALL_X, WALL_Z + 2 * WALL_HALF_Z);
    Core::Player* p = SpawnPlayer();
    ASSERT_TRUE(first && second && p);
    const float x = WALL_X - WALL_HALF_X - PLAYER_HALF_X + 0.1f;
    MoveTo(p, {x, 0, WALL_Z + WALL_HALF_Z});  // touching both
    ASSERT_TRUE(first->PlayerNearWall() && second->PlayerNearWall());
    EXPECT_TRUE(p->RightMovementBlocked);

    eng::TraceCapture trace;
    MoveTo(p, {x, 0, WALL_Z + 2 * WALL_HALF_Z + 0.1f});  // past the first, still along the second
    EXPECT_FALSE(first->PlayerNearWall());
    EXPECT_TRUE(second->PlayerNearWall());
    EXPECT_FALSE(p->RightMovementBlocked)
        << "the first wall's exit clears the flag the second one set";
    EXPECT_FALSE(p->LeftMovementBlocked);
    ASSERT_EQ(trace.Of("wall").size(), 1u);
    EXPECT_EQ(trace.Of("wall")[0]["phase"], "exit");
}

}  // namespace
