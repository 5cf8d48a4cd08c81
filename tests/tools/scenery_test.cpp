// The eras' scenery stays off the track: nothing of it stands in the corridor the camera
// looks down (the track and a margin each side, from the ground up), so it can never hide
// a gate, a coin or a bomb; and each era brings its own colours.
#include <gtest/gtest.h>

#include <set>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/render.hpp"
#include "game/game_types.hpp"
#include "game/scenery/scenery_look.hpp"

namespace {
const char* ERAS[] = {"stone_age", "antiquity", "middle_ages", "industrial", "today"};
constexpr float CORRIDOR = 3.6f;   // half width: the track is 6 wide, rails at 3.06
constexpr float LONGEST = 300.0f;  // no level's track reaches further
}  // namespace

TEST(Scenery, NothingOfAnyEraStandsInTheTrackCorridor) {
    eng::LogCapture quiet;
    eng::World world;
    Game::RegisterTypes();
    std::set<std::string> skies;
    for (const char* era : ERAS) {
        std::string error;
        auto asset = world.Get<eng::PrefabCache>().Load(std::string("scenery/") + era, error);
        ASSERT_TRUE(asset) << error;
        eng::BuildResult built = eng::BuildPrefab(world, *asset);
        ASSERT_TRUE(built.problems.Empty()) << built.problems.Report();
        auto looks = built.ComponentsOfType<Scenery::SceneryLook>();
        ASSERT_EQ(looks.size(), 1u) << era;
        skies.insert(std::to_string(looks[0]->skyTop.r) + std::to_string(looks[0]->skyTop.g));
        int pieces = 0;
        for (auto* r : built.ComponentsOfType<eng::MeshRenderer>()) {
            ++pieces;
            glm::mat4 m = r->GetTransform().LocalToWorld();
            glm::vec3 lo(1e9f), hi(-1e9f);
            for (int c = 0; c < 8; ++c) {
                glm::vec3 corner((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f,
                                 (c & 4) ? 0.5f : -0.5f);
                glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1));
                lo = glm::min(lo, w);
                hi = glm::max(hi, w);
            }
            bool underTrack = hi.y < 0.0f;  // ground and verges
            bool beyondEnd = lo.z > LONGEST;
            bool inCorridor = lo.x < CORRIDOR && hi.x > -CORRIDOR;
            EXPECT_FALSE(inCorridor && !underTrack && !beyondEnd)
                << era << ": " << r->Owner().Name() << " spans x " << lo.x << " to " << hi.x
                << ", y " << lo.y << " to " << hi.y << " at z " << lo.z;
        }
        EXPECT_GT(pieces, 30) << era << " has hardly any scenery";
    }
    EXPECT_EQ(skies.size(), 5u) << "two eras share a sky";
}
