// The world's component lists, the main camera that reads one, the type cards behind
// GetComponent and the services' flat table. A list must hold exactly what a walk of
// every object finds, in the same order, after any mix of creation, addition, re-parenting,
// deactivation and destruction; the walk is written out here as the reference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/render.hpp"

namespace {

class Marker : public eng::Component {};
class SpecialMarker : public Marker {};
class Other : public eng::Component {};

// What a full walk of the objects finds, as the lists must.
template <class T>
std::vector<T*> Walk(const eng::World& world) {
    std::vector<T*> out;
    for (const auto& o : world.Objects()) {
        if (!o->IsAlive()) continue;
        for (const auto& c : o->Components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
    }
    return out;
}

template <class T>
std::vector<T*> Listed(eng::World& world) {
    std::vector<T*> out;
    for (T* t : world.Listed<T>()) out.push_back(t);
    return out;
}

TEST(ComponentLists, HoldWhatAWalkFindsInTheSameOrderThroughEveryChange) {
    eng::World world;
    std::vector<eng::SceneObject*> objects;
    for (int i = 0; i < 6; ++i) objects.push_back(world.CreateObject("o" + std::to_string(i)));
    objects[1]->AddComponent<Marker>();
    objects[3]->AddComponent<Other>();
    objects[4]->AddComponent<SpecialMarker>();
    // Made now, kept up to date from here on.
    ASSERT_EQ(Listed<Marker>(world), Walk<Marker>(world));

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a marker added to an older object goes before the newer ones",
         [&] { objects[0]->AddComponent<Marker>(); }},
        {"a second marker on one object comes after its first",
         [&] { objects[1]->AddComponent<SpecialMarker>(); }},
        {"a new object's marker goes last",
         [&] {
             objects.push_back(world.CreateObject("o6"));
             objects.back()->AddComponent<Marker>();
         }},
        {"deactivated, disabled and re-parented under an inactive parent: still listed",
         [&] {
             objects[2]->SetActive(false);
             objects[1]->GetTransform().SetParent(&objects[2]->GetTransform());
             objects[0]->GetComponent<Marker>()->SetEnabled(false);
         }},
        {"a destroyed component leaves at the end of the frame",
         [&] {
             world.Destroy(objects[1]->GetComponent<SpecialMarker>());
             world.Frame(1 / 60.f);
         }},
        {"a destroyed object takes its children's markers too",
         [&] {
             world.Destroy(objects[2]);
             world.Frame(1 / 60.f);
         }},
        {"destroyed at once, outside the frame", [&] { world.DestroyImmediate(objects[4]); }},
        {"many come and most go (holes, then the list closes up)",
         [&] {
             std::vector<eng::SceneObject*> batch;
             for (int i = 0; i < 40; ++i) {
                 batch.push_back(world.CreateObject("b" + std::to_string(i)));
                 batch.back()->AddComponent<Other>();
                 batch.back()->AddComponent<Marker>();
             }
             for (int i = 0; i < 40; ++i)
                 if (i % 5 != 2) world.Destroy(batch[static_cast<size_t>(i)]);
             world.Frame(1 / 60.f);
             batch[7]->AddComponent<SpecialMarker>();
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_EQ(Listed<Marker>(world), Walk<Marker>(world)) << what;
        EXPECT_EQ(Listed<Other>(world), Walk<Other>(world)) << what;
    }
}

TEST(ComponentLists, ObjectsOfAFileAreListedBeforeTheirOnCreateRuns) {
    // A component's OnCreate may ask for a list (the main camera) that holds objects of
    // its own file, including ones written after it.
    class Asker : public eng::Component {
    public:
        size_t* seen = nullptr;
        void OnCreate() override {
            for (Marker* m : GetWorld().Listed<Marker>()) {
                (void)m;
                ++*seen;
            }
        }
    };
    eng::World world;
    (void)world.Listed<Marker>();
    size_t seen = 0;
    eng::BuildResult built;
    for (const char* name : {"asker", "a", "b"}) {
        built.objects.push_back(std::make_unique<eng::SceneObject>(&world, name));
        built.roots.push_back(built.objects.back().get());
    }
    built.objects[1]->template AddComponent<Marker>();
    built.objects[2]->template AddComponent<Marker>();
    built.objects[0]->template AddComponent<Asker>()->seen = &seen;
    world.Commit(std::move(built), nullptr, nullptr);
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(Listed<Marker>(world), Walk<Marker>(world));
}

// --- the main camera ----------------------------------------------------------------------

struct Cameras {
    eng::World world;
    eng::SceneObject* a = world.CreateObject("A");
    eng::SceneObject* b = world.CreateObject("B");
    eng::Camera* camA = a->AddComponent<eng::Camera>();
    eng::Camera* camB = b->AddComponent<eng::Camera>();
    std::string Main() {
        eng::Camera* c = eng::Camera::Main();
        return c ? c->Owner().Name() : "none";
    }
};

TEST(MainCamera, PicksTheTaggedUsableCameraElseTheFirstUsable) {
    struct Case {
        const char* what;
        std::function<void(Cameras&)> change;
        const char* main;
    };
    const Case cases[] = {
        {"two untagged: the first in object order", [](Cameras&) {}, "A"},
        {"the second tagged", [](Cameras& c) { c.b->SetTag("MainCamera"); }, "B"},
        {"the tagged one disabled",
         [](Cameras& c) {
             c.b->SetTag("MainCamera");
             c.camB->SetEnabled(false);
         },
         "A"},
        {"the tagged one disabled and enabled again",
         [](Cameras& c) {
             c.b->SetTag("MainCamera");
             c.camB->SetEnabled(false);
             c.camB->SetEnabled(true);
         },
         "B"},
        {"the first re-parented under an inactive parent",
         [](Cameras& c) {
             auto* parent = c.world.CreateObject("parent");
             parent->SetActive(false);
             c.a->GetTransform().SetParent(&parent->GetTransform());
         },
         "B"},
        {"both unusable",
         [](Cameras& c) {
             c.a->SetActive(false);
             c.camB->SetEnabled(false);
         },
         "none"},
        {"destroyed during the frame: gone at once, not only at its end",
         [](Cameras& c) {
             c.a->SetTag("MainCamera");
             c.world.Destroy(c.a);
         },
         "B"},
        {"a camera added later to an older object still comes first",
         [](Cameras& c) {
             c.world.Destroy(c.camA);
             c.world.Frame(1 / 60.f);
             c.a->AddComponent<eng::Camera>();
         },
         "A"},
    };
    for (const Case& k : cases) {
        Cameras c;
        k.change(c);
        EXPECT_EQ(c.Main(), k.main) << k.what;
    }
}

}  // namespace

// --- type cards ------------------------------------------------------------------------------

namespace {

struct Extra {
    virtual ~Extra() = default;
    int value = 7;
};
// The Component part first, then another base: the Extra sits past the start.
class WithExtra : public eng::Component, public Extra {};
// Another base first: the component's own start is before its Component part.
class ExtraFirst : public Extra, public eng::Component {};

}  // namespace

TEST(TypeCards, AnswerAsDynamicCastDoesFirstTimeAndLater) {
    eng::World world;
    eng::SceneObject* o = world.CreateObject("o");
    eng::Component* with = o->AddComponent<WithExtra>();
    eng::Component* first = o->AddComponent<ExtraFirst>();
    eng::Component* special = o->AddComponent<SpecialMarker>();
    for (int round = 0; round < 2; ++round) {  // the second round reads the cards
        for (eng::Component* c : {with, first, special}) {
            EXPECT_EQ(eng::ComponentAs<Extra>(c), dynamic_cast<Extra*>(c)) << round;
            EXPECT_EQ(eng::ComponentAs<Marker>(c), dynamic_cast<Marker*>(c)) << round;
            EXPECT_EQ(eng::ComponentAs<ExtraFirst>(c), dynamic_cast<ExtraFirst*>(c)) << round;
        }
        EXPECT_EQ(eng::ComponentAs<Extra>(first)->value, 7);
        EXPECT_EQ(o->GetComponent<Marker>(), special);  // derived counts as its base
        EXPECT_EQ(o->GetComponent<Other>(), nullptr);
    }
}

// --- services --------------------------------------------------------------------------------

namespace {

std::vector<std::string>* gTeardown = nullptr;

struct Inner : eng::Service {
    explicit Inner(eng::World&) {}
    ~Inner() override { gTeardown->push_back("inner"); }
};
// Makes Inner while it is made, so Inner is older and must outlive it.
struct Outer : eng::Service {
    explicit Outer(eng::World& w) : inner(w.Get<Inner>()), world(w) {}
    ~Outer() override {
        gTeardown->push_back(world.Find<Outer>() ? "outer (still found)" : "outer");
        // Still there while Outer goes.
        if (world.Find<Inner>() == &inner) gTeardown->push_back("inner still there");
    }
    Inner& inner;
    eng::World& world;
};

}  // namespace

TEST(Services, OnePerWorldFoundWithoutMakingAndTornDownNewestFirst) {
    std::vector<std::string> teardown;
    gTeardown = &teardown;
    {
        eng::World first;
        eng::World second;
        EXPECT_EQ(first.Find<Outer>(), nullptr);
        Outer& outer = first.Get<Outer>();
        EXPECT_EQ(&first.Get<Outer>(), &outer);
        EXPECT_EQ(first.Find<Inner>(), &outer.inner);
        EXPECT_EQ(second.Find<Outer>(), nullptr);  // each world has its own
        EXPECT_NE(&second.Get<Inner>(), &outer.inner);
        teardown.clear();
    }
    // second goes first (its Inner), then first: Outer before the Inner it made.
    EXPECT_EQ(teardown, (std::vector<std::string>{"inner", "outer", "inner still there", "inner"}));
    gTeardown = nullptr;
}
