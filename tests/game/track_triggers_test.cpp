// Which bodies the track objects react to: only the character, by its tag, its Player
// component and its own collider on one object.
#include <gtest/gtest.h>

#include "tests/game/track_fixture.hpp"

namespace {

class TrackTriggers : public tracktest::TrackWorld {};

// Each refused case takes away one condition from the accepted one: the tag, the Player component,
// or the collider sitting on the same object. In the last the child carries the tag as well, so
// the split across two objects is what must cause the refusal.
TEST_F(TrackTriggers, OnlyTheTaggedCharactersOwnColliderIsReported) {
    const std::string body =
        R"("RigidBody": {}, "BoxCollider": {"center": [0, 0.9, 0], "size": [0.8, 1.8, 0.8]})";
    const std::string player = R"("Player": {"startingEvolutionRate": 0.1})";
    struct Case {
        const char* name;
        std::string object;
        bool taken;
    };
    const Case cases[] = {
        {"the character",
         R"({"name": "P", "tag": "Player", "components": {)" + player + ", " + body + "}}", true},
        {"a Player without the tag",
         R"({"name": "P", "components": {)" + player + ", " + body + "}}", false},
        {"the tag without a Player",
         R"({"name": "P", "tag": "Player", "components": {)" + body + "}}", false},
        {"the collider on a child",
         R"({"name": "P", "tag": "Player", "components": {)" + player +
             R"(, "RigidBody": {}}, "children": [{"name": "Body", "tag": "Player", "components": {"BoxCollider": {"size": [0.8, 1.8, 0.8]}}}]})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(4);
        auto coin = Build(R"([{"prefab": "track/coin", "transform": {"position": [0, 0, 10]}}])");
        auto roots = Build("[" + c.object + "]");
        ASSERT_EQ(coin.size(), 1u);
        ASSERT_EQ(roots.size(), 1u);
        // A Ref, since a taken coin is destroyed and its state is asked for after that.
        eng::Ref<eng::SceneObject> coinRef(coin.front());
        // Compared as a difference, so the starting amount does not matter.
        const int before = Core::MoneySystem::Instance()->Money();
        // One step with the character still away from the coin at z 10, so that the contact starts
        // with the move.
        Steps(1);
        roots.front()->GetTransform().SetPosition({0, 0, 10});
        Steps(3);
        EXPECT_EQ(!coinRef, c.taken);
        EXPECT_EQ(Core::MoneySystem::Instance()->Money(), before + (c.taken ? 1 : 0));
    }
}

}  // namespace
