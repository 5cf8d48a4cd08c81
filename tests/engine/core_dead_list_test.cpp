// Deferred destruction through the dead list: exactly what died is freed at the end of
// the frame, whatever else lives, and the survivors keep their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/loop/world.hpp"

namespace {

class Counter : public eng::Component {
public:
    int* updates = nullptr;
    void Update() override { ++*updates; }
};

std::vector<std::string> Names(const eng::World& world) {
    std::vector<std::string> out;
    for (const auto& o : world.Objects()) out.push_back(o->Name());
    return out;
}

TEST(DeadList, OnlyWhatDiedIsFreedAndTheRestKeepsItsOrder) {
    eng::World world;
    int updates = 0;
    std::vector<eng::SceneObject*> objects;
    for (int i = 0; i < 8; ++i) {
        objects.push_back(world.CreateObject("o" + std::to_string(i)));
        objects.back()->AddComponent<Counter>()->updates = &updates;
    }
    eng::SceneObject* child = world.CreateObject("child of o2");
    child->GetTransform().SetParent(&objects[2]->GetTransform());
    auto* spare = objects[6]->AddComponent<Counter>();
    spare->updates = &updates;
    world.Frame(1 / 60.f);
    EXPECT_EQ(updates, 9);

    world.Destroy(objects[2]);  // and its child with it
    world.Destroy(objects[5]);
    world.Destroy(spare);  // a component of a living object
    world.Frame(1 / 60.f);
    EXPECT_EQ(Names(world), (std::vector<std::string>{"o0", "o1", "o3", "o4", "o6", "o7"}));
    EXPECT_EQ(objects[6]->Components().size(), 1u);

    // Only the survivors' updates run from now on, and a later death frees just itself.
    updates = 0;
    world.Frame(1 / 60.f);
    EXPECT_EQ(updates, 6);
    world.DestroyImmediate(objects[0]);
    world.Frame(1 / 60.f);
    EXPECT_EQ(Names(world), (std::vector<std::string>{"o1", "o3", "o4", "o6", "o7"}));
}

TEST(DeadList, PlacesLeftByTheDeadAreClosedUpWithoutLosingTrackOfAnyone) {
    // Deaths scattered through a long list, then at its end, frame after frame: enough
    // of them that the list closes its empty places more than once, and every death
    // after a closing must still free exactly its own object.
    eng::World world;
    std::vector<eng::SceneObject*> live;
    for (int i = 0; i < 200; ++i) live.push_back(world.CreateObject("o" + std::to_string(i)));
    auto expectList = [&](const char* when) {
        std::vector<std::string> names;
        for (eng::SceneObject* o : live) names.push_back(o->Name());
        EXPECT_EQ(Names(world), names) << when;
        EXPECT_EQ(world.Objects().size(), live.size()) << when;
        EXPECT_EQ(world.FindWithTag("Untagged"), live.empty() ? nullptr : live.front()) << when;
    };
    int made = 200;
    for (int round = 0; round < 12; ++round) {
        // Every fifth from a point that moves, the last one, and two made this round.
        std::vector<eng::SceneObject*> next;
        for (size_t i = 0; i < live.size(); ++i) {
            if ((i + static_cast<size_t>(round)) % 5 == 0 || i + 1 == live.size())
                world.Destroy(live[i]);
            else
                next.push_back(live[i]);
        }
        for (int k = 0; k < 2; ++k) {
            next.push_back(world.CreateObject("o" + std::to_string(made++)));
            if (round % 2) {  // made and gone in the same frame
                world.Destroy(next.back());
                next.pop_back();
            }
        }
        live = next;
        world.Frame(1 / 60.f);
        expectList(("round " + std::to_string(round)).c_str());
    }
    for (eng::SceneObject* o : live) world.Destroy(o);
    live.clear();
    world.Frame(1 / 60.f);
    expectList("all gone");
    EXPECT_TRUE(world.Objects().empty());
}

}  // namespace
