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

}  // namespace
