// What the follow camera shows on portrait phones, short and tall: a gate or wall the character has
// run past is out of the picture 0.3 s later (below the screen, behind the camera, or sunk under
// the track), the character stays in view, and so does the whole track width.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/player.hpp"
#include "game/core/wall.hpp"
#include "tests/game/booted_world.hpp"

namespace {

// Points of every drawn part under an object: the corners and centre of each primitive,
// which fills the unit cube of its transform.
std::vector<glm::vec3> DrawnPoints(eng::Transform& root) {
    std::vector<glm::vec3> points;
    std::function<void(eng::Transform&)> walk = [&](eng::Transform& t) {
        if (!t.Object().ActiveInHierarchy()) return;
        if (t.Object().GetComponent<eng::MeshRenderer>()) {
            glm::mat4 m = t.LocalToWorld();
            for (float x : {-0.5f, 0.5f})
                for (float y : {-0.5f, 0.5f})
                    for (float z : {-0.5f, 0.5f}) points.push_back(m * glm::vec4(x, y, z, 1));
            points.push_back(m * glm::vec4(0, 0, 0, 1));
        }
        for (eng::Transform* c : t.Children()) walk(*c);
    };
    walk(root);
    return points;
}

bool InPicture(glm::vec3 world, int W, int H) {
    if (world.y < -0.05f) return false;  // under the track's surface
    glm::vec3 s = eng::WorldToScreenPoint(world);
    return s.z > 0.1f && s.x >= 0 && s.x <= W && s.y >= 0 && s.y <= H;
}

TEST(CameraView, PassedGatesAndWallsLeaveThePictureWithinAThirdOfASecond) {
    struct Screen {
        int w, h;
    };
    // A 16:9 phone and a tall 19.5:9 one, both upright.
    for (Screen screen : {Screen{540, 960}, Screen{1170, 2532}})
        for (const char* scene : {"Level 1", "Level 2", "Level 3"}) {
            const int W = screen.w, H = screen.h;
            SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
            eng::test::BootedWorld booted(11, {W, H}, scene);
            eng::World& world = booted.world;
            ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
            booted.StartBot();

            struct Watched {
                eng::Ref<eng::Transform> t;
                std::string what;
                int passedAt = -1;
                bool checked = false;
            };
            std::vector<Watched> watched;
            int checkedCount = 0, frame = 0;
            for (; frame < 60 * 90; ++frame) {
                world.Frame(1 / 60.f);
                auto* gm = Core::GameManager::Instance();
                if (!gm) continue;
                if (watched.empty() && gm->State() == Core::GameState::Playing) {
                    for (auto* g : world.FindObjectsOfType<Core::GateParent>())
                        watched.push_back(
                            {eng::Ref<eng::Transform>(&g->GetTransform()), "gate pair"});
                    for (auto* w : world.FindObjectsOfType<Core::Wall>())
                        watched.push_back({eng::Ref<eng::Transform>(&w->GetTransform()), "wall"});
                }
                if (gm->State() != Core::GameState::Playing) {
                    if (!watched.empty()) break;
                    continue;
                }
                auto* player = world.FindObjectOfType<Core::Player>();
                ASSERT_TRUE(player);
                const glm::vec3 p = player->GetTransform().Position();
                // The character's feet and the track's edges at its row are in the picture.
                glm::vec3 feet = eng::WorldToScreenPoint(p);
                EXPECT_TRUE(feet.y > 0 && feet.y < H * 0.6f) << scene << " frame " << frame;
                EXPECT_GE(eng::WorldToScreenPoint({-3, 0, p.z}).x, 0)
                    << scene << " frame " << frame;
                EXPECT_LE(eng::WorldToScreenPoint({3, 0, p.z}).x, W) << scene << " frame " << frame;
                for (auto& w : watched) {
                    if (!w.t || w.checked) continue;
                    if (w.passedAt < 0 && p.z > w.t->Position().z) w.passedAt = frame;
                    if (w.passedAt >= 0 && frame - w.passedAt == 18) {
                        w.checked = true;
                        ++checkedCount;
                        int shown = 0;
                        for (glm::vec3 q : DrawnPoints(*w.t)) shown += InPicture(q, W, H);
                        EXPECT_EQ(shown, 0)
                            << scene << ": a " << w.what << " at z " << w.t->Position().z
                            << " still shows " << shown << " points 0.3 s after it was passed";
                    }
                }
            }
            EXPECT_GE(checkedCount, 3) << scene << ": too few objects were passed to judge";
        }
}

}  // namespace
