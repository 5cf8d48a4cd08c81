// Prefab instances after the first are made from the prefab's built form: they must be
// the same objects a build from the JSON makes, linked among themselves (never to an
// earlier instance), report what fails at the time as before, and follow a changed file
// after a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "tests/engine/core_probe.hpp"

namespace fs = std::filesystem;
using coretest::Probe;
using coretest::Quiet;

namespace {

// The given folder is the only content root, so a prefab name resolves to a file below it and a
// test sees no other content.
std::unique_ptr<eng::World> MakeWorld(const std::string& root) {
    eng::WorldConfig c;
    c.contentRoots = {root};
    return std::make_unique<eng::World>(c);
}

// A failed load is recorded with its reason but does not end the test, so null can come back.
// Callers check the result before they use it.
std::shared_ptr<const eng::PrefabAsset> Load(eng::World& world, const std::string& name) {
    std::string error;
    auto asset = world.Get<eng::PrefabCache>().Load(name, error);
    EXPECT_TRUE(asset) << error;
    return asset;
}

// Everything a build sets, with each reference named by where its target sits in the
// instance ("/0" = the first child), so that a reference into another instance shows.
std::string Describe(eng::SceneObject& root) {
    // Climbs from the target to the instance's root and puts each child index in front of the
    // path. The first child of the root's second child gives "/0", then "/1/0". A target outside
    // the instance never meets this root and comes out as "elsewhere".
    auto where = [&](const eng::SceneObject* o) -> std::string {
        if (!o) return "null";
        if (o == &root) return "/";
        std::string path;
        for (const eng::Transform* t = &o->GetTransform(); t && t != &root.GetTransform();
             t = t->Parent()) {
            // The loop has already ruled out the root, so a transform without a parent here means
            // the climb has left the instance. The check must come before the next line, which
            // goes through the parent.
            if (!t->Parent()) return "elsewhere";
            const auto& siblings = t->Parent()->Children();
            path =
                "/" +
                std::to_string(std::find(siblings.begin(), siblings.end(), t) - siblings.begin()) +
                path;
        }
        return path;
    };
    std::string out;
    // A std::function rather than auto, because the lambda calls itself by name for the children.
    std::function<void(eng::SceneObject&)> walk = [&](eng::SceneObject& o) {
        const eng::Transform& t = o.GetTransform();
        const glm::vec3 p = t.LocalPosition(), s = t.LocalScale();
        // A rotation is shown by where it turns the z axis, since a quaternion and its negative
        // are the same rotation but print differently. A quarter turn about y gives (1 0 0). Two
        // decimals hide rounding, though a tiny negative part still prints as -0.00.
        const glm::vec3 fwd = t.LocalRotation() * glm::vec3(0, 0, 1);
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "p(%g %g %g) f(%.2f %.2f %.2f) s(%g %g %g)", p.x,
                      p.y, p.z, fwd.x, fwd.y, fwd.z, s.x, s.y, s.z);
        out += "[" + where(&o) + " " + o.Name() + " " + o.Tag() +
               (o.ActiveSelf() ? " on " : " off ") + numbers;
        for (const auto& c : o.Components()) {
            // Only these two component types are written out; another type on an object leaves no
            // mark in the text. The buddy is named by its owner's place in the tree, not by
            // address, so equal instances give equal text.
            if (auto* probe = dynamic_cast<Probe*>(c.get()))
                out += " Probe(" + probe->label + " " + std::to_string(probe->count) + " " +
                       std::to_string(probe->offset.x) + " ->" +
                       (probe->buddy ? where(&probe->buddy->Owner()) : "null") + ")";
            if (auto* quiet = dynamic_cast<Quiet*>(c.get())) out += " Quiet(" + quiet->label + ")";
        }
        out += "]";
        // Children come after their parent, depth first and in child order. A later test relies on
        // this to cut an added child off the end of the text.
        for (eng::Transform* child : o.GetTransform().Children()) walk(child->Object());
    };
    walk(root);
    return out;
}

// The first instance comes from the JSON and leaves the plan that the next two start from. All
// three are held against one written-out text rather than against each other, so a mistake they
// shared would still show.
TEST(PrefabPlan, LaterInstancesAreTheSameObjectsLinkedAmongThemselves) {
    coretest::RegisterProbeTypes();
    auto owned = MakeWorld(std::string(ERADASH_FIXTURES) + "/core");
    eng::World& world = *owned;
    auto linked = Load(world, "linked_crate");
    ASSERT_TRUE(linked);
    EXPECT_FALSE(linked->plan) << "nothing is built before the first instance";

    eng::SceneObject* first = eng::InstantiatePrefab(world, *linked);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(linked->plan) << "a clean first build leaves the built form";
    eng::SceneObject* second = eng::InstantiatePrefab(world, *linked);
    // The placement gives a parent and nothing else. From here on the first instance has an extra
    // child, after its own two.
    eng::SceneObject* third = eng::InstantiatePrefab(
        world, *linked, eng::Placement{&first->GetTransform(), std::nullopt, std::nullopt});
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);

    // The crate inside is a prefab of its own, placed with an override: built from its
    // instance's JSON each time, with its own built form.
    const std::string want =
        "[/ Linked Box on p(1 2 3) f(1.00 0.00 -0.00) s(2 2 2) Probe(linked 3 1.000000 ->/0)]"
        "[/0 Lid Untagged off p(0 0 0) f(0.00 0.00 1.00) s(1 1 1) Probe(lid 0 0.000000 ->/0)]"
        "[/1 Inner Untagged on p(0 0 0) f(0.00 0.00 1.00) s(1 1 1) Probe(inner 0 0.000000 ->null)]"
        "[/1/0 Lid Untagged on p(0 0 0) f(0.00 0.00 1.00) s(1 1 1) Quiet(lid)]";
    // The third instance is now child 2 of the first, so its text begins at "[/2". Cutting there
    // leaves the objects the prefab itself made, /0 and /1 with their children.
    EXPECT_EQ(Describe(*first).substr(0, Describe(*first).find("[/2")), want);
    // The "->/0" in the text is the link check: a buddy still pointing at the first instance's lid
    // would print as "elsewhere".
    EXPECT_EQ(Describe(*second), want);
    // Placed under the first (its local values kept): the same values again.
    EXPECT_EQ(Describe(*third), want);
    // Describe calls the object it starts from "/" wherever it hangs, so the parent needs a check
    // of its own.
    EXPECT_EQ(&third->GetTransform().Parent()->Object(), first);
    auto crate = Load(world, "crate");
    EXPECT_TRUE(crate && crate->plan);
}

// Both prefabs load; it is the build that fails. Each is tried twice, because a second attempt
// that took a shortcut could fail silently or hand out a half-made object.
TEST(PrefabPlan, WhatFailsAtTheTimeIsReportedOnEveryInstanceAndLeavesNoBuiltForm) {
    coretest::RegisterProbeTypes();
    auto owned = MakeWorld(std::string(ERADASH_FIXTURES) + "/core");
    eng::World& world = *owned;
    struct Case {
        const char* prefab;
        const char* error;
    };
    for (const Case& c :
         {Case{"bad_crate",
               "prefabs/bad_crate.json: /components/CoreProbe/count: expected an "
               "integer"},
          Case{"dangling_crate", "prefabs/dangling_crate.json: /components/CoreProbe/buddy: "}}) {
        SCOPED_TRACE(c.prefab);
        auto asset = Load(world, c.prefab);
        ASSERT_TRUE(asset);
        for (int i = 0; i < 2; ++i) {
            // A fresh capture for each attempt, so the message of the first cannot satisfy the
            // check on the second.
            eng::LogCapture log;
            EXPECT_EQ(eng::InstantiatePrefab(world, *asset), nullptr);
            EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.error)) << "instance " << i;
        }
        // A plan left by a failed build would let the next instance skip the step that reports the
        // error.
        EXPECT_FALSE(asset->plan);
    }
}

// One file goes through three contents: sound, broken by a misspelt field, and sound again. After
// each change the content is invalidated and the prefab loaded anew.
TEST(PrefabPlan, AChangedFileIsBuiltAfreshAfterAReload) {
    coretest::RegisterProbeTypes();
    const fs::path root = fs::path(::testing::TempDir()) / "prefab_plan_reload";
    // A failed ASSERT leaves the test before the cleanup at its end, so a folder from an earlier
    // run may still be here.
    fs::remove_all(root);
    fs::create_directories(root / "prefabs");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it. An existing file is replaced, not added to.
    auto write = [&](const std::string& text) { std::ofstream(root / "prefabs/box.json") << text; };
    write(R"({"name": "Box", "components": {"CoreProbe": {"label": "old", "count": 1}}})");
    auto owned = MakeWorld(root.string());
    eng::World& world = *owned;
    auto label = [&](eng::SceneObject* o) {
        // A null instance gives "(none)" too, so a failed build shows as a wrong label and not as
        // a crash.
        return o && o->GetComponent<Probe>() ? o->GetComponent<Probe>()->label : "(none)";
    };
    auto before = Load(world, "box");
    ASSERT_TRUE(before);
    EXPECT_EQ(label(eng::InstantiatePrefab(world, *before)), "old");
    EXPECT_EQ(label(eng::InstantiatePrefab(world, *before)), "old");
    ASSERT_TRUE(before->plan);

    // A field renamed on disk: the old built form must not be used for it.
    write(R"({"name": "Box", "components": {"CoreProbe": {"label": "new", "cuont": 1}}})");
    world.content.Invalidate();
    auto broken = Load(world, "box");
    ASSERT_TRUE(broken);
    // The test still holds the old asset, so its memory cannot be reused and different pointers do
    // mean a different asset.
    EXPECT_NE(broken, before);
    {
        eng::LogCapture log;
        EXPECT_EQ(eng::InstantiatePrefab(world, *broken), nullptr);
        EXPECT_TRUE(log.Contains(eng::LogLevel::Error,
                                 "prefabs/box.json: /components/CoreProbe/cuont: unknown field"));
    }
    write(R"({"name": "Box", "components": {"CoreProbe": {"label": "fixed"}}})");
    world.content.Invalidate();
    auto fixed = Load(world, "box");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(label(eng::InstantiatePrefab(world, *fixed)), "fixed");
    // The second call matters as much as the first: it runs after a clean build of the new text
    // and must not bring back "old".
    EXPECT_EQ(label(eng::InstantiatePrefab(world, *fixed)), "fixed");
    fs::remove_all(root);
}

}  // namespace
