// The GL backend keeps the world's renderers between frames and skips the scenery that
// cannot show on screen. Whatever happens to the scenery meanwhile (moved, re-parented,
// turned into a shadow caster while out of view, made, destroyed, disabled), each
// picture must be the very one a backend that walks every renderer draws: a backend
// made for the frame does, since its first frame has nothing kept.
#ifdef ERADASH_HAS_DESKTOP
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/render.hpp"
#include "tests/engine/gl_fixture.hpp"

namespace {

using eng::test::GlContext;
using eng::test::Target;

// The same numbers on every platform (the standard distributions differ between
// libraries).
struct Lcg {
    uint32_t state;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

TEST_F(GlContext, SceneryOutOfViewIsSkippedWithoutChangingThePicture) {
    const int W = 90, H = 160;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    const std::string font = "/nonexistent/font.ttf";
    eng::World world;
    world.Get<eng::Input>().SetScreenSize({W, H});
    auto* camObject = world.CreateObject("Camera");
    camObject->SetTag("MainCamera");
    auto* cam = camObject->AddComponent<eng::Camera>();
    cam->farClip = 70;  // scenery beyond it is skipped as well as what is behind
    cam->fogStart = cam->fogEnd = 1000;

    // A track from z = -100 to 200: one floor along all of it, short raised floors,
    // and props of every primitive and shader, some casting shadows, some long enough
    // along the track for their shadow to reach well past their bounds. Every third
    // prop belongs to a stretch of track (a parent that the test moves).
    auto add = [&](const char* name, eng::Transform* parent) {
        auto* o = world.CreateObject(name);
        if (parent) o->GetTransform().SetParent(parent, false);
        return o->AddComponent<eng::MeshRenderer>();
    };
    auto* ground = add("Ground", nullptr);
    ground->mesh = eng::Primitive::Plane;
    ground->Owner().GetTransform().SetPosition({0, 0, 50});
    ground->Owner().GetTransform().SetLocalScale({12, 1, 300});
    ground->material.color = {0.8f, 0.7f, 0.5f, 1};
    Lcg rng{12345};
    const char* shaders[] = {"lit", "unlit", "dissolve", "transparent"};
    std::vector<eng::MeshRenderer*> props;
    std::vector<eng::Transform*> stretches;
    for (float z = -100; z < 200; z += 20) {
        auto* stretch = world.CreateObject("Stretch");
        stretch->GetTransform().SetPosition({0, 0, z});
        stretches.push_back(&stretch->GetTransform());
        auto* floor = add("Floor", nullptr);
        floor->mesh = eng::Primitive::Box;
        floor->Owner().GetTransform().SetPosition({rng.Next(-3, 3), 0.1f, z + 10});
        floor->Owner().GetTransform().SetLocalScale({4, 0.2f, rng.Next(4, 12)});
        floor->material.color = {0.3f, 0.6f, 0.3f, 1};
    }
    for (int i = 0; i < 120; ++i) {
        eng::Transform* parent = i % 3 == 0 ? stretches[static_cast<size_t>(i / 3) % 15] : nullptr;
        auto* r = add("Prop", parent);
        r->mesh = static_cast<eng::Primitive>(i % 7);
        const glm::vec3 at{rng.Next(-5, 5), rng.Next(0.2f, 3), rng.Next(-100, 200)};
        r->Owner().GetTransform().SetPosition(at);
        r->Owner().GetTransform().SetLocalScale({rng.Next(0.3f, 2), rng.Next(0.3f, 2),
                                                 i % 5 == 0 ? rng.Next(6, 10) : rng.Next(0.3f, 2)});
        r->Owner().GetTransform().SetLocalEulerAngles({0, rng.Next(0, 90), 0});
        r->castShadow = i % 2 == 0;
        r->material.shader = shaders[i % 4];
        r->material.color = {rng.Next(0, 1), rng.Next(0, 1), rng.Next(0, 1), i % 4 == 3 ? 0.5f : 1};
        if (i % 4 == 2) r->material.SetFloat(eng::Material::PropertyToID("DissolveAmount"), 0.4f);
        props.push_back(r);
    }

    auto kept = std::make_unique<eng::gl::GlRenderBackend>(font);
    kept->SetViewport({W, H});
    auto place = [&](float z, float yaw) {
        camObject->GetTransform().SetPosition({0, 3, z});
        camObject->GetTransform().SetEulerAngles({15, yaw, 0});
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"at the start", [&] { place(-60, 0); }},
        {"down the track", [&] { place(-30, 0); }},
        {"further down", [&] { place(10, 0); }},
        {"a prop from far behind moved into view",
         [&] {
             props[4]->Owner().GetTransform().SetPosition({0, 1, 25});
         }},
        {"a stretch of track moved sideways",
         [&] { stretches[6]->SetPosition(stretches[6]->Position() + glm::vec3(1.5f, 0, 0)); }},
        {"props behind the camera changed while out of view",
         [&] {
             for (auto* r : props) {
                 const float z = r->Owner().GetTransform().Position().z;
                 if (z > -20 || z < -60) continue;
                 r->castShadow = !r->castShadow;
                 r->mesh = eng::Primitive::Box;
                 r->material.shader = "lit";
                 r->material.color.a = 1;
             }
         }},
        {"looking back at them", [&] { place(10, 180); }},
        {"a prop made in view and one destroyed",
         [&] {
             auto* r = add("Made", nullptr);
             r->Owner().GetTransform().SetPosition({1, 0.5f, -2});
             r->castShadow = true;
             world.Destroy(&props[10]->Owner());
         }},
        {"a prop disabled and a stretch deactivated",
         [&] {
             props[12]->SetEnabled(false);
             stretches[5]->Object().SetActive(false);
         }},
        {"a long caster behind, its shadow ahead",
         [&] {
             place(60, 0);
             auto& t = props[0]->Owner().GetTransform();
             t.SetParent(nullptr, false);
             t.SetLocalScale({2, 0.5f, 30});
             t.SetPosition({0, 1.5f, 58});
             t.SetLocalEulerAngles({0, 0, 0});
         }},
        {"on to the end", [&] { place(150, 0); }},
    };
    for (const auto& step : steps) {
        step.change();
        world.Frame(1 / 60.f);
        // Kept over frames as in play; the last two of them show the step.
        kept->Render(world);
        kept->Render(world);
        const std::vector<uint8_t> drawn = kept->ReadPixels();
        eng::gl::GlRenderBackend fresh(font);
        fresh.SetViewport({W, H});
        fresh.Render(world);
        const std::vector<uint8_t> walked = fresh.ReadPixels();
        ASSERT_EQ(drawn.size(), walked.size());
        size_t differ = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            differ += !std::equal(&drawn[i], &drawn[i] + 4, &walked[i]);
        EXPECT_EQ(differ, 0u) << step.what << ": pixels unlike a walk of every renderer";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << step.what;
    }
}

}  // namespace
#endif
