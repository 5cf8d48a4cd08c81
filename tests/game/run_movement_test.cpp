/*
 * Checks how the character runs and steers on the fixture level, and how the centre point follows
 * it. Each test builds the level, possibly after changing its document, lets the game manager
 * settle on Start and then switches to Playing by hand. Steering comes from held keys, so the
 * distance per frame is moveSpeed times swipe strength times frame time, cut off at the track's
 * bounds.
 */
#include <gtest/gtest.h>

#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "run_fixture.hpp"

using Core::GameState;
using run_test::RunWorld;

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr float SPEED = 5;  // the fixture's moveSpeed

struct MoveWorld : RunWorld {
    MoveWorld() : RunWorld(false) {}
    // Changes to the document must be made before this call; Settle then runs the first frames, so
    // a state set afterwards is not disturbed by the start-up.
    void Ready(const eng::Json& doc = run_test::ReadFixture("level.json")) {
        Build(doc);
        Settle();
    }
    glm::vec3 Pos() { return Player().GetTransform().Position(); }
    void Place(float x) { Player().GetTransform().SetPosition({x, 0, 0}); }
};

}  // namespace

TEST(RunMovement, RunsOnlyWhilePlaying) {
    MoveWorld w;
    w.Ready();
    // The key is held during Start as well, so standing still covers steering and not just the
    // run.
    w.Input().KeyDown(eng::Key::Right);
    w.world.Step(1.0f);
    EXPECT_EQ(w.Pos(), glm::vec3(0)) << "stands still before the tap";
    EXPECT_EQ(w.Player().DistancePassed(), 0);

    w.SetState(GameState::Playing);
    w.world.Step(2.0f);
    EXPECT_NEAR(w.Player().DistancePassed(), 2 * SPEED, 1e-3)
        << "moveSpeed per second down the z axis";
    EXPECT_NEAR(w.Pos().z, 2 * SPEED, 1e-3);
    // 2 s at speed 5 is 10 units of a level 80 long, a progress of 0.125.
    EXPECT_NEAR(w.Find<Core::LevelManager>().CurrentLevelProgress(), 2 * SPEED / 80, 1e-4);

    w.SetState(GameState::Finish);
    // Read after the change of state, so only distance added during Finish would show.
    const float atFinish = w.Player().DistancePassed();
    w.world.Step(1.0f);
    EXPECT_EQ(w.Player().DistancePassed(), atFinish) << "the walk to the partner is not running";
}

TEST(RunMovement, ZeroSpeedStopsRunAndSteering) {
    MoveWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    // Steering is scaled by moveSpeed too, so the held key must not move the character sideways.
    run_test::PlayerFields(doc)["moveSpeed"] = 0;
    w.Ready(doc);
    w.SetState(GameState::Playing);
    w.Input().KeyDown(eng::Key::Left);
    w.world.Step(1.0f);
    EXPECT_EQ(w.Pos(), glm::vec3(0));
    EXPECT_EQ(w.Player().DistancePassed(), 0);
}

// The fixture's track spans x -3 .. 3 with a margin of 0.5: the character keeps to -2.5 .. 2.5.
TEST(RunMovement, SteeringStaysInsideTheTrackAndHonoursWalls) {
    struct Case {
        const char* what;
        float startX;
        eng::Key key;
        float strength;
        bool leftBlocked, rightBlocked;
        float expectX;
    };
    // 5 * 1.2 / 60 = 0.1.
    const float step = SPEED * 1.2f * DT;  // 0.1 a frame at strength 1.2
    // Strength 1000 would move the character 5 * 1000 / 60, about 83 units, in one frame. The
    // result of 2.5 therefore shows that the position is clamped, not that steering is refused
    // near the edge. A blocked side stops only movement towards that side.
    const Case cases[] = {
        {"on the left bound, left", -2.5f, eng::Key::Left, 1.2f, false, false, -2.5f},
        {"on the left bound, right", -2.5f, eng::Key::Right, 1.2f, false, false, -2.5f + step},
        {"on the right bound, right", 2.5f, eng::Key::Right, 1.2f, false, false, 2.5f},
        {"just inside, strong right", 2.4999f, eng::Key::Right, 1000, false, false, 2.5f},
        {"strong left", 0, eng::Key::Left, 1000, false, false, -2.5f},
        {"strong right", 0, eng::Key::Right, 1000, false, false, 2.5f},
        {"left against a wall", 0, eng::Key::Left, 1.2f, true, false, 0},
        {"right beside a left wall", 0, eng::Key::Right, 1.2f, true, false, step},
        {"right against a wall", 0, eng::Key::Right, 1.2f, false, true, 0},
        {"left beside a right wall", 0, eng::Key::Left, 1.2f, false, true, -step},
    };
    for (const Case& c : cases) {
        MoveWorld w;
        w.Ready();
        w.SetState(GameState::Playing);
        // Placed after settling and at z 0, so the one frame below accounts for the whole change
        // in x and z.
        w.Place(c.startX);
        w.Find<Core::InputController>().swipeStrength = c.strength;
        w.Player().LeftMovementBlocked = c.leftBlocked;
        w.Player().RightMovementBlocked = c.rightBlocked;
        w.Input().KeyDown(c.key);
        w.Frame();
        EXPECT_NEAR(w.Pos().x, c.expectX, 1e-5) << c.what;
        EXPECT_NEAR(w.Pos().z, SPEED * DT, 1e-5) << c.what << ": keeps running forward";
    }
}

TEST(RunMovement, LeavingAWallFreesThatSide) {
    MoveWorld w;
    w.Ready();
    w.SetState(GameState::Playing);
    w.Player().LeftMovementBlocked = true;
    w.Input().KeyDown(eng::Key::Left);
    w.world.Step(0.5f);
    EXPECT_EQ(w.Pos().x, 0);
    // The key has been held all along; clearing the flag alone must let the steering resume.
    w.Player().LeftMovementBlocked = false;
    w.world.Step(0.5f);
    EXPECT_LT(w.Pos().x, -1);
}

TEST(RunMovement, RangeIsSymmetricAboutTheAxisWhateverTheTrackCentre) {
    MoveWorld w;
    eng::Json doc = run_test::ReadFixture("level.json");
    run_test::ObjectNamed(doc, "Track")["transform"]["position"] = {1, -0.25,
                                                                    50};  // right face at x 4
    w.Ready(doc);
    // The track is 6 wide, so with its centre at x 1 it spans -2 .. 4. The limit is taken from the
    // right face and mirrored: less the margin of 0.5 the range is -3.5 .. 3.5, past the left
    // face.
    EXPECT_FLOAT_EQ(w.Find<Core::LevelManager>().XMoveLimit(), 4);
    w.SetState(GameState::Playing);
    w.Find<Core::InputController>().swipeStrength = 1000;
    w.Input().KeyDown(eng::Key::Left);
    w.Frame();
    EXPECT_FLOAT_EQ(w.Pos().x, -3.5f);
    w.Input().KeyUp(eng::Key::Left);
    w.Input().KeyDown(eng::Key::Right);
    w.Frame();
    w.Frame();
    EXPECT_FLOAT_EQ(w.Pos().x, 3.5f);
}

TEST(RunMovement, CentrePointTrailsTheCharacter) {
    struct Case {
        float moveSpeed;  // of the centre point
        bool snaps, stays;
    };
    // Speed times frame time decides the outcome: 0 never moves the point, 60 / 60 = 1 closes the
    // whole gap every frame, and 10 / 60, about 0.17, leaves it trailing by less than one unit.
    for (const Case c : {Case{0, false, true}, Case{60, true, false}, Case{10, false, false}}) {
        MoveWorld w;
        eng::Json doc = run_test::ReadFixture("level.json");
        auto& lm = run_test::ObjectNamed(doc, "LevelManager")["components"]["LevelManager"];
        lm["centerTMoveSpeed"] = c.moveSpeed;
        lm["middleXOffset"] = 1;
        w.Ready(doc);
        eng::Transform& centre = *w.Find<Core::LevelManager>().CenterT();
        // x comes from middleXOffset, and z is 3 ahead of the character, which stands at 0.
        EXPECT_EQ(centre.Position(), glm::vec3(1, 0, 3))
            << "placed on creation, speed " << c.moveSpeed;
        w.SetState(GameState::Playing);
        w.world.Step(1.0f);
        const float wanted = w.Pos().z + 3;
        if (c.stays) {
            EXPECT_EQ(centre.Position(), glm::vec3(1, 0, 3));
        } else if (c.snaps) {
            EXPECT_FLOAT_EQ(centre.Position().z, wanted);
        } else {
            EXPECT_LT(centre.Position().z, wanted) << "smoothed: it lags behind";
            EXPECT_GT(centre.Position().z, wanted - 1);
        }
        EXPECT_EQ(centre.Position().x, 1);
    }
}
