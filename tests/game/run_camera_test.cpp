/*
 * Checks the camera from the opening shot of the partner, through the flight back, to following
 * the centre point of the track. CameraWorld adds a camera to the level document, notes when
 * Waiting is first set, and steps the world to times measured from the first frame. The camera has
 * no target until the flight ends; then the state becomes Waiting and the centre point becomes the
 * target. After that the damping decides how fast the camera closes in on its place behind that
 * point.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/anim/animator.hpp"
#include "game/core/beloved.hpp"
#include "game/core/level_manager.hpp"
#include "game/utils/camera_follow.hpp"
#include "run_fixture.hpp"

using Core::GameState;
using run_test::RunWorld;
using Utils::CameraFollow;

namespace {

// Times are kept in game time and compared as differences from firstFrame, so the clock's value at
// start-up doesn't matter.
struct CameraWorld : RunWorld {
    std::optional<double> waitingAt;
    double firstFrame = 0;

    void Ready(const eng::Json& camera) {
        eng::Json doc = run_test::ReadFixture("level.json");
        doc["objects"].push_back(camera);
        Build(doc);
        // Added after Build and before the first frame, so it misses no state set from that frame
        // on. Only the first Waiting is kept.
        Core::GameManager::Instance()->OnStateChanged.Add([this](GameState s) {
            if (s == GameState::Waiting && !waitingAt) waitingAt = world.time.time;
        });
        Frame();
        firstFrame = world.time.time;
    }
    eng::Transform& Cam() { return Find<CameraFollow>().GetTransform(); }
    std::string PartnerState() {
        return Find<Core::Beloved>().Owner().GetComponent<eng::Animator>()->CurrentState();
    }
    // Runs until `seconds` of game time after the first frame.
    void Until(double seconds) {
        while (world.time.time - firstFrame < seconds - 1e-6) Frame();
    }
};

}  // namespace

TEST(RunCamera, OpensOnThePartnerThenFliesBackAndSetsWaiting) {
    CameraWorld w;
    w.Ready(run_test::ReadFixture("camera.json"));
    // The aiming point sits on the partner (z 86, turned to face the track): the intro shot
    // is 1.5 up and 3 out in front of it, looking back at it.
    EXPECT_NEAR(glm::distance(w.Cam().Position(), glm::vec3(0, 1.5f, 83)), 0, 1e-4);
    EXPECT_GT(w.Cam().Forward().z, 0.8f);
    EXPECT_EQ(w.Find<CameraFollow>().Target(), nullptr);

    w.Until(1.5);
    EXPECT_NEAR(glm::distance(w.Cam().Position(), glm::vec3(0, 1.5f, 83)), 0, 1e-4)
        << "still during the intro";
    EXPECT_EQ(w.PartnerState(), "Waving");
    // The two readings at 2.55 and 2.65 bracket the moment the partner turns idle to within a
    // tenth of a second.
    w.Until(2.55);
    EXPECT_EQ(w.PartnerState(), "Waving");
    w.Until(2.65);
    EXPECT_EQ(w.PartnerState(), "Idle") << "set idle a second into the flight";

    // Just before the end of the flight the camera has already arrived, but the state is still
    // Start.
    w.Until(4.80);
    EXPECT_FALSE(w.waitingAt);
    EXPECT_EQ(w.State(), GameState::Start);
    // The play position: (0, 4, -6) from the centre point, which started at z 3.
    EXPECT_NEAR(glm::distance(w.Cam().Position(), glm::vec3(0, 4, -3)), 0, 1e-3)
        << "the flight is over";
    w.Until(4.85);
    ASSERT_TRUE(w.waitingAt);
    // The state can only change on a frame, so the time may be off by one frame, about 0.017 s.
    EXPECT_NEAR(*w.waitingAt - w.firstFrame, 4.81, 1.0 / 60);
    EXPECT_EQ(w.Find<CameraFollow>().Target(), w.Find<Core::LevelManager>().CenterT());
}

TEST(RunCamera, FollowsTheCentrePointOnceWaiting) {
    struct Case {
        float damping;
        bool smoothRotation;
    };
    // The damping is multiplied by the frame time to give the share of the gap closed per frame: 5
    // / 60 is about 0.08 and trails behind, 0 never moves, and 1000 / 60 is about 16.7, over 1, so
    // the camera lands on its place in one frame.
    for (const Case c : {Case{5, true}, Case{0, true}, Case{5, false}, Case{1000, false}}) {
        const std::string what =
            "damping " + std::to_string(c.damping) + (c.smoothRotation ? " smooth" : " exact");
        CameraWorld w;
        eng::Json camera = run_test::ReadFixture("camera.json");
        camera["components"]["CameraFollow"]["damping"] = c.damping;
        camera["components"]["CameraFollow"]["smoothRotation"] = c.smoothRotation;
        w.Ready(camera);
        // A little after Waiting at 4.81, so the flight can't account for movement measured from
        // here.
        w.Until(4.9);
        const glm::vec3 atWaiting = w.Cam().Position();
        w.SetState(GameState::Playing);
        w.Until(6.9);
        eng::Transform& centre = *w.Find<Core::LevelManager>().CenterT();
        // The same offset as the play position: a centre point at z 3 puts the camera at y 4, z
        // -3.
        const glm::vec3 wanted = centre.Position() + glm::vec3(0, 4, -6);
        if (c.damping == 0) {
            EXPECT_EQ(w.Cam().Position(), atWaiting) << what << ": frozen";
        } else if (c.damping * (1.0f / 60) >= 1) {
            EXPECT_NEAR(glm::distance(w.Cam().Position(), wanted), 0, 1e-4) << what << ": snaps";
        } else {
            EXPECT_GT(w.Cam().Position().z, atWaiting.z + 5) << what << ": follows";
            EXPECT_LT(glm::distance(w.Cam().Position(), wanted), 2.0f) << what;
        }
        const glm::vec3 toTarget = glm::normalize(centre.Position() - w.Cam().Position());
        // Exact facing is asked only without smoothing; a smoothed rotation may lag, so it gets
        // the looser bound below.
        if (!c.smoothRotation) {
            EXPECT_NEAR(glm::dot(w.Cam().Forward(), toTarget), 1, 1e-5) << what << ": faces it";
        }
        EXPECT_GT(glm::dot(w.Cam().Forward(), toTarget), 0.99f) << what;
    }
}
