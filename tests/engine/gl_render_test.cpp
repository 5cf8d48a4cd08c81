// The GLES 3 backend on a real context: under the DISPLAY given, or on a private Xvfb
// server started for the test. Skipped where neither is available.
#ifdef ERADASH_HAS_DESKTOP
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "tests/engine/core_probe.hpp"
#include "tests/engine/gl_fixture.hpp"

namespace {

using eng::gl::ShaderError;
using eng::gl::ShaderSource;
using eng::test::GlContext;
using eng::test::Target;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A frame as the draw-ahead tests compare it. TakeDrawn reads the frame just drawn, then
// the backend goes (its GL objects while their context is current).
struct Drawn {
    std::vector<uint8_t> pixels;
    int drawCalls = 0;
};
Drawn TakeDrawn(eng::gl::GlRenderBackend& gl, eng::World& world) {
    Drawn d{gl.ReadPixels(), gl.DrawCalls()};
    world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    return d;
}
// A frame drawn after a draw ahead, against the same frame drawn without one.
void ExpectDrawnAlike(const Drawn& warmed, const Drawn& plain) {
    EXPECT_GT(plain.drawCalls, 0);
    EXPECT_EQ(warmed.drawCalls, plain.drawCalls);
    EXPECT_EQ(warmed.pixels, plain.pixels);
}

TEST_F(GlContext, EveryBuiltinShaderCompilesAndLinks) {
    ASSERT_FALSE(eng::gl::BuiltinShaders().empty());
    for (const auto& s : eng::gl::BuiltinShaders()) {
        GLuint program = 0;
        try {
            program = eng::gl::CompileProgram(s);
        } catch (const ShaderError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_NE(program, 0u) << s.name;
        glDeleteProgram(program);
    }
}

TEST_F(GlContext, BrokenShadersFailWithTheDriversLog) {
    const ShaderSource& lit = eng::gl::BuiltinShader("lit");
    struct Case {
        ShaderSource source;
        const char* stage;
    };
    const Case cases[] = {
        {{"no-semicolon", lit.vertex,
          "#version 300 es\nprecision highp float;\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n"},
         "compile (fragment)"},
        {{"bad-vertex", "#version 300 es\nvoid main() { gl_Position = undefinedThing; }\n",
          lit.fragment},
         "compile (vertex)"},
        // Each stage compiles; the varyings disagree in type, which only linking sees.
        {{"mismatch",
          "#version 300 es\nout vec3 v;\nvoid main() { v = vec3(0.0); gl_Position = vec4(0.0); }\n",
          "#version 300 es\nprecision highp float;\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; "
          "}\n"},
         "link"},
    };
    for (const auto& c : cases) {
        try {
            eng::gl::CompileProgram(c.source);
            ADD_FAILURE() << c.source.name << " built";
        } catch (const ShaderError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(c.source.name), std::string::npos) << what;
            EXPECT_NE(what.find(c.stage), std::string::npos) << what;
            EXPECT_NE(e.driverLog.find_first_not_of(" \n"), std::string::npos) << c.source.name;
            EXPECT_NE(what.find(e.driverLog), std::string::npos) << what;
            EXPECT_NE(Lower(e.driverLog).find("error"), std::string::npos) << e.driverLog;
        }
    }
}

// Draws a tiny scene into an offscreen target and looks at the pixels.
TEST_F(GlContext, DrawsInstancedMeshesSkyAndUi) {
    const int W = 64, H = 64;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());

    eng::World world;
    auto* camObject = world.CreateObject("Camera");
    camObject->SetTag("MainCamera");
    auto* cam = camObject->AddComponent<eng::Camera>();
    cam->skyTop = cam->skyBottom = {0, 0, 1, 1};  // a plain blue sky
    // Twenty red boxes in a row straight ahead, one blue-emissive unlit sphere off to the left.
    for (int i = 0; i < 20; ++i) {
        auto* o = world.CreateObject("Box");
        o->GetTransform().SetPosition({0, 0, 5.0f + static_cast<float>(i)});
        auto* r = o->AddComponent<eng::MeshRenderer>();
        r->material.shader = "unlit";
        r->material.color = {1, 0, 0, 1};
    }
    auto gone = world.CreateObject("Gone");
    gone->GetTransform().SetPosition({0, 0, 3});
    auto* goneRenderer = gone->AddComponent<eng::MeshRenderer>();
    goneRenderer->material.shader = "dissolve";
    goneRenderer->material.SetFloat(eng::Material::PropertyToID("DissolveAmount"),
                                    1);  // fully dissolved: not drawn

    auto* raw = target.Install(world, "/nonexistent/font.ttf");
    EXPECT_FALSE(raw->FontError().empty());  // no font: the game goes on without text
    world.Frame(1 / 60.f);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // One call draws all the boxes; one the sky.
    EXPECT_EQ(raw->DrawCalls(), 2);
    std::vector<uint8_t> px = raw->ReadPixels();
    auto at = [&](int x, int yFromTop) {
        return &px[(static_cast<size_t>(yFromTop) * W + static_cast<size_t>(x)) * 4];
    };
    const uint8_t* centre = at(W / 2, H / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[2], 60);
    const uint8_t* corner = at(2, 2);
    EXPECT_LT(corner[0], 60);
    EXPECT_GT(corner[2], 200);
    world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
}

// A camera over one object drawn with each built-in shader: the scene on which two ways
// of reaching a frame must give the same pixels.
void AddCameraAndEveryShader(eng::World& world) {
    auto* camObject = world.CreateObject("Camera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<eng::Camera>()->skyTop = {0, 0.5f, 1, 1};
    for (const char* shader : {"lit", "unlit", "dissolve"}) {
        auto* o = world.CreateObject(shader);
        o->GetTransform().SetPosition({shader[0] == 'l' ? -1.0f : 1.0f, 0, 4});
        auto* r = o->AddComponent<eng::MeshRenderer>();
        r->material.shader = shader;
        r->material.color = {1, 0.5f, 0, 1};
    }
}

// The web page builds its backend a step at a time between frames; what it then draws
// must not differ from a backend built at once.
TEST_F(GlContext, ABackendBuiltStepByStepDrawsLikeOneBuiltAtOnce) {
    const int W = 48, H = 48;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    eng::World world;
    AddCameraAndEveryShader(world);
    const std::string font = ERADASH_SOURCE_CONTENT "/../no-such-font.ttf";

    auto drawn = [&](std::unique_ptr<eng::gl::GlRenderBackend> backend) {
        backend->SetViewport({W, H});
        auto* raw = backend.get();
        world.Get<eng::Input>().SetScreenSize({W, H});
        world.Get<eng::Renderer>().SetBackend(std::move(backend));
        world.Frame(1 / 60.f);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        auto px = raw->ReadPixels();
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
        return px;
    };
    auto atOnce = drawn(std::make_unique<eng::gl::GlRenderBackend>(font));

    auto stepwise =
        std::make_unique<eng::gl::GlRenderBackend>(font, eng::gl::GlRenderBackend::StepByStep{});
    int steps = 1;
    while (!stepwise->ContinueBuilding()) {
        ASSERT_LT(++steps, 10000) << "the driver never finished the programs";
    }
    EXPECT_GT(steps, 3);  // programs, meshes and font apart, not one long step
    EXPECT_TRUE(stepwise->ContinueBuilding()) << "a ready backend stays ready";
    EXPECT_EQ(drawn(std::move(stepwise)), atOnce);
}

// The web page draws the scene once ahead of its first frame, to warm the renderer and the
// driver: nothing of it may reach the target the frames draw into, and the frame after it
// must come out exactly as without it.
TEST_F(GlContext, DrawingAheadLeavesTheTargetAloneAndTheNextFrameAsItWouldBe) {
    const int W = 40, H = 40;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    eng::World world;
    AddCameraAndEveryShader(world);
    const std::string font = ERADASH_SOURCE_CONTENT "/../no-such-font.ttf";
    auto frame = [&](bool ahead) -> Drawn {
        auto* raw = target.Install(world, font);
        GLint bound = 0, after = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glClearColor(1, 0, 1, 1);  // what the target holds before
        glClear(GL_COLOR_BUFFER_BIT);
        if (ahead) {
            raw->WarmUp(world);
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
            EXPECT_EQ(after, bound) << "the frames' target is bound again";
            EXPECT_EQ(raw->DrawCalls(), 0) << "no frame has been shown yet";
            const auto px = raw->ReadPixels();
            int drawnOn = 0;
            for (size_t i = 0; i < px.size(); i += 4)
                drawnOn += !(px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255);
            EXPECT_EQ(drawnOn, 0) << "pixels drawn on ahead of the frame";
        }
        world.Frame(1 / 60.f);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return TakeDrawn(*raw, world);
    };
    const Drawn plain = frame(false);
    ExpectDrawnAlike(frame(true), plain);
}

// The web page draws ahead a part a task, the renderers listed a slice a part. Between the
// parts the target the frames draw into stays bound and untouched and the figures stay a
// shown frame's; a draw ahead left half-way (the frame went on, things moved) and dropped
// leaves nothing behind; one begun again after that starts from the world as it is. Each
// way gives the frame after it as without any.
TEST_F(GlContext, DrawingAheadAPartAtATimeLeavesTheTargetAloneAndTheNextFrameAsItWouldBe) {
    const int W = 40, H = 40;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    const std::string font = ERADASH_SOURCE_CONTENT "/../no-such-font.ttf";
    struct DrawnAhead : Drawn {
        int parts = 0;      // of the last whole draw ahead
        int keptParts = 0;  // of one more right after it, the renderers' list kept
    };
    enum class Ahead { None, InParts, LeftAfter, DroppedThenAgain };
    auto moveLit = [](eng::World& world) {
        for (const auto& o : world.Objects())
            if (o->Name() == "lit") o->GetTransform().SetPosition({0, 0, 4});
    };
    // The three shaders' objects and a row of boxes along the track, some in view: more
    // renderers than one slice of the list takes.
    auto scene = [](eng::World& world) {
        AddCameraAndEveryShader(world);
        for (int i = 0; i < 40; ++i) {
            auto* o = world.CreateObject("box");
            o->GetTransform().SetPosition({i % 2 ? 1.5f : -1.5f, -1.2f, 3.0f + 2.0f * i});
            o->GetTransform().SetLocalScale({0.5f, 0.5f, 0.5f});
            auto* r = o->AddComponent<eng::MeshRenderer>();
            r->mesh = eng::Primitive::Box;
            r->material.color = {0.2f, 0.3f + 0.01f * i, 0.9f, 1};
        }
    };
    auto frame = [&](Ahead ahead, int stopAfter) -> DrawnAhead {
        eng::World world;
        scene(world);
        auto* raw = target.Install(world, font);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glClearColor(1, 0, 1, 1);  // what the target holds before
        glClear(GL_COLOR_BUFFER_BIT);
        auto untouched = [&](int part) {
            GLint now = -1;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &now);
            EXPECT_EQ(now, bound) << "after part " << part;
            EXPECT_EQ(raw->DrawCalls(), 0) << "after part " << part;
            GLubyte px[4] = {0, 0, 0, 0};
            glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_TRUE(px[0] == 255 && px[1] == 0 && px[2] == 255) << "after part " << part;
        };
        auto parts = [&](int most) {
            int made = 0;
            bool done = false;
            while (!done && made < most) {
                done = raw->WarmUpSome(world, [] { return false; });
                untouched(++made);
            }
            return made;
        };
        int whole = 0, kept = 0;
        if (ahead == Ahead::InParts) {
            whole = parts(1000);
            EXPECT_GT(whole, 5) << "the list's slices, the world read and the passes apart";
            EXPECT_LT(whole, 1000);
            kept = parts(1000);
            EXPECT_LT(kept, whole) << "a list kept is not made again";
        } else if (ahead != Ahead::None) {
            EXPECT_EQ(parts(stopAfter), stopAfter);
            // The world goes on before the next frame: what was read of it is stale. Left,
            // the rest is dropped only after that frame (as the page finds out then).
            moveLit(world);
            if (ahead == Ahead::DroppedThenAgain) {
                raw->EndWarmUp();
                untouched(stopAfter);
                whole = parts(1000);
            }
        }
        world.Frame(1 / 60.f);
        if (ahead == Ahead::LeftAfter) raw->EndWarmUp();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return DrawnAhead{TakeDrawn(*raw, world), whole, kept};
    };
    const DrawnAhead plain = frame(Ahead::None, 0);
    const DrawnAhead inParts = frame(Ahead::InParts, 0);
    ExpectDrawnAlike(inParts, plain);
    // The lit object moved: the frame is compared with one drawn without any draw ahead.
    auto moved = [&]() {
        eng::World world;
        scene(world);
        moveLit(world);
        auto* raw = target.Install(world, font);
        world.Frame(1 / 60.f);
        return TakeDrawn(*raw, world);
    }();
    EXPECT_NE(moved.pixels, plain.pixels) << "the move shows";
    for (Ahead way : {Ahead::LeftAfter, Ahead::DroppedThenAgain})
        for (int stopAfter : {1, 3, 4, 6}) {
            const DrawnAhead d = frame(way, stopAfter);
            const char* name = way == Ahead::LeftAfter ? "left" : "dropped then again";
            EXPECT_EQ(d.drawCalls, moved.drawCalls) << name << " after " << stopAfter;
            EXPECT_EQ(d.pixels, moved.pixels) << name << " after " << stopAfter;
            // Begun again, it reads the world anew and draws every pass.
            if (way == Ahead::DroppedThenAgain) {
                EXPECT_GE(d.parts, inParts.keptParts) << stopAfter;
            }
        }
}

// The web page also draws the scene ahead between its first frame's OnStarts and the rest
// of that frame. An OnStart that makes a renderer and an Update that moves it: the frame
// still comes out as one run at once, with the same draw calls.
TEST_F(GlContext, DrawingAheadBetweenTheOnStartsAndTheRestLeavesTheFrameAsItWouldBe) {
    coretest::RegisterProbeTypes();
    const int W = 40, H = 40;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    const std::string font = ERADASH_SOURCE_CONTENT "/../no-such-font.ttf";
    auto frame = [&](bool ahead) -> Drawn {
        eng::World world;
        AddCameraAndEveryShader(world);
        eng::SceneObject* made = nullptr;
        coretest::Probe* maker = coretest::AddProbe(world, "maker");
        maker->onStart = [&](coretest::Probe&) {
            made = world.CreateObject("made");
            made->GetTransform().SetPosition({0, 1.5f, 4});
            auto* r = made->AddComponent<eng::MeshRenderer>();
            r->material.shader = "unlit";
            r->material.color = {0, 1, 0, 1};
        };
        maker->onUpdate = [&](coretest::Probe&) {
            if (made) made->GetTransform().SetPosition({0, -1.5f, 4});
        };
        auto* raw = target.Install(world, font);
        world.BeginFrame(1 / 60.f);
        EXPECT_TRUE(world.StartSome([] { return true; }));
        if (ahead) {
            raw->WarmUp(world);
            EXPECT_EQ(raw->DrawCalls(), 0) << "no frame has been shown yet";
        }
        world.FinishFrame();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return TakeDrawn(*raw, world);
    };
    const Drawn plain = frame(false);
    ExpectDrawnAlike(frame(true), plain);
    // The made object is drawn where Update left it: green below the middle, not above.
    auto green = [&](int y) {
        const size_t i = (static_cast<size_t>(y) * W + W / 2) * 4;
        return plain.pixels[i] < 60 && plain.pixels[i + 1] > 200 && plain.pixels[i + 2] < 60;
    };
    int below = 0, above = 0;  // the rows come top first
    for (int y = 0; y < H; ++y) (y < H / 2 ? above : below) += green(y);
    EXPECT_GT(below, 0);
    EXPECT_EQ(above, 0);
}

TEST_F(GlContext, FillsImagesTheWayTheirFillSettingsSay) {
    eng::RegisterUiEngineTypes();
    const int S = 64;
    Target target(S, S);
    ASSERT_TRUE(target.Complete());
    // One full-screen white image per case; the canvas is one unit per pixel.
    struct Probe {
        int x, y;
        bool filled;
    };
    struct Case {
        const char* name;
        const char* image;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"radial from the right, clockwise, 0.6",
         R"({"color": "#ffffff", "type": "Filled", "fillMethod": "Radial360", "fillOrigin": 1, "fillAmount": 0.6})",
         // Sweeps down through the bottom half, then 36 degrees up the left side.
         {{48, 16, true},
          {16, 16, true},
          {48, 48, false},
          {4, 36, true},
          {16, 60, false},
          {60, 36, false}}},
        {"radial from the top, counter-clockwise, 0.25",
         R"({"color": "#ffffff", "type": "Filled", "fillMethod": "Radial360", "fillOrigin": 0, "fillClockwise": false,
            "fillAmount": 0.25})",
         {{16, 48, true}, {48, 48, false}, {16, 16, false}, {48, 16, false}}},
        {"horizontal from the right, half",
         R"({"color": "#ffffff", "type": "Filled", "fillMethod": "Horizontal", "fillOrigin": 1, "fillAmount": 0.5})",
         {{48, 8, true}, {48, 56, true}, {16, 8, false}, {16, 56, false}}},
        {"vertical from the bottom, a quarter",
         R"({"color": "#ffffff", "type": "Filled", "fillMethod": "Vertical", "fillAmount": 0.25})",
         {{8, 8, true}, {56, 8, true}, {8, 24, false}, {56, 56, false}}},
        {"nothing filled",
         R"({"color": "#ffffff", "type": "Filled", "fillAmount": 0})",
         {{32, 32, false}, {2, 2, false}}},
        {"simple ignores the fill amount",
         R"({"color": "#ffffff", "fillAmount": 0.1})",
         {{2, 2, true}, {60, 60, true}}},
    };
    for (const auto& c : cases) {
        eng::World world;
        std::string doc = R"({"objects": [{"name": "Canvas", "components": {
            "Canvas": {"referenceResolution": [64, 64]}, "RectTransform": {}},
            "children": [{"name": "Image", "components": {
                "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                "Image": )" +
                          std::string(c.image) + "}}]}]}";
        auto built = eng::BuildSceneDocument(world, eng::Json::parse(doc), "fill.json");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
        auto* backend = target.Install(world, "/nonexistent/font.ttf");
        world.Frame(1 / 60.f);
        std::vector<uint8_t> px = backend->ReadPixels();
        for (const auto& p : c.probes) {
            const uint8_t* v = Target::At(px, S, S, p.x, p.y);
            EXPECT_EQ(v[1] > 128, p.filled)
                << c.name << " at " << p.x << "," << p.y << ": " << int(v[1]);
        }
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
}

TEST_F(GlContext, DrawsTextUprightInsideItsRectangle) {
    eng::RegisterUiEngineTypes();
    const int W = 128, H = 64;
    Target target(W, H);
    ASSERT_TRUE(target.Complete());
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (FILE* f = std::fopen(font.c_str(), "rb"))
        std::fclose(f);
    else
        ERADASH_MISSING_TOOL("no DejaVu font installed", ERADASH_INSTALL_FONT);
    struct Case {
        const char* alignment;
        bool left;  // the ink sits in the left half
        bool top;   // ... and in the top half
    };
    const Case cases[] = {
        {"UpperLeft", true, true}, {"LowerRight", false, false}, {"UpperRight", false, true}};
    for (const auto& c : cases) {
        eng::World world;
        std::string doc = R"({"objects": [{"name": "Canvas", "components": {
            "Canvas": {"referenceResolution": [128, 64]}, "RectTransform": {}},
            "children": [{"name": "Label", "components": {
                "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                "Text": {"text": "T", "fontSize": 28, "color": "#ffffff", "alignment": ")" +
                          std::string(c.alignment) + R"("}}}]}]})";
        auto built = eng::BuildSceneDocument(world, eng::Json::parse(doc), "text.json");
        ASSERT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
        auto* backend = target.Install(world, font);
        ASSERT_TRUE(backend->FontError().empty()) << backend->FontError();
        world.Frame(1 / 60.f);
        std::vector<uint8_t> px = backend->ReadPixels();
        // The ink's bounding box, and how wide it is in its upper and lower parts.
        int x0 = W, x1 = -1, y0 = H, y1 = -1;
        auto ink = [&](int x, int y) { return Target::At(px, W, H, x, y)[1] > 128; };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (ink(x, y))
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y),
                    y1 = std::max(y1, y);
        ASSERT_GE(x1, 0) << c.alignment << ": nothing drawn";
        EXPECT_EQ((x0 + x1) / 2 < W / 2, c.left) << c.alignment << " x " << x0 << ".." << x1;
        EXPECT_EQ((y0 + y1) / 2 > H / 2, c.top) << c.alignment << " y " << y0 << ".." << y1;
        auto widthAt = [&](int y) {
            int n = 0;
            for (int x = x0; x <= x1; ++x) n += ink(x, y);
            return n;
        };
        // A "T": the bar at the top is much wider than the stem below it.
        int bar = widthAt(y1 - 1), stem = widthAt(y0 + 1);
        EXPECT_GT(bar, stem * 2) << c.alignment << ": the glyph is upside down (bar " << bar
                                 << ", stem " << stem << ")";
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
}

// Two see-through panes straight ahead: the nearer one must be blended last, whichever
// was created first.
TEST_F(GlContext, SortsTransparentObjectsBackToFront) {
    const int S = 32;
    Target target(S, S);
    ASSERT_TRUE(target.Complete());
    for (bool nearFirst : {true, false}) {
        eng::World world;
        auto* cam = world.CreateObject("Camera")->AddComponent<eng::Camera>();
        cam->skyTop = cam->skyBottom = {0, 0, 0, 1};
        auto pane = [&](float z, glm::vec4 colour) {
            auto* o = world.CreateObject("Pane");
            o->GetTransform().SetPosition({0, 0, z});
            o->GetTransform().SetLocalScale({4, 4, 0.1f});
            auto* r = o->AddComponent<eng::MeshRenderer>();
            r->material.shader = "transparent";
            r->material.color = colour;
        };
        const glm::vec4 red{1, 0, 0, 0.8f}, green{0, 1, 0, 0.8f};
        if (nearFirst) {
            pane(3, red);
            pane(6, green);
        } else {
            pane(6, green);
            pane(3, red);
        }
        auto* backend = target.Install(world, "/nonexistent/font.ttf");
        world.Frame(1 / 60.f);
        std::vector<uint8_t> px = backend->ReadPixels();
        const uint8_t* c = Target::At(px, S, S, S / 2, S / 2);
        // Red (near) over green: 0.8 red + 0.2 of (0.8 green).
        EXPECT_GT(c[0], 180) << "near pane created " << (nearFirst ? "first" : "second");
        EXPECT_LT(c[1], 70) << "near pane created " << (nearFirst ? "first" : "second");
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
}

// A caster above a floor darkens the floor under it; one whose centre is off the floor,
// or one below it, casts nothing. Among floors one after another along the track, the
// blob lies on the highest one under the caster, however long the floors before it are.
TEST_F(GlContext, BlobShadowsLieOnTheFloorUnderTheirCasters) {
    const int S = 64;
    Target target(S, S);
    ASSERT_TRUE(target.Complete());
    struct Floor {
        glm::vec3 position, scale;
    };
    const Floor plain{{0, 0, 0}, {10, 1, 10}};
    struct Case {
        const char* name;
        glm::vec3 caster;
        glm::vec3 probe;  // a floor point inside the blob's reach
        bool shadow;
        std::vector<Floor> floors;  // in the order they are made
    };
    const Case cases[] = {
        {"above the floor", {0, 1.5f, 0}, {0, 0, 0}, true, {plain}},
        {"above the floor, by its edge", {4.7f, 1.5f, 0}, {4.6f, 0, 0}, true, {plain}},
        {"centre past the floor's edge", {5.2f, 1.5f, 0}, {4.6f, 0, 0}, false, {plain}},
        {"under the floor", {0, -2, 0}, {0, 0, 0}, false, {plain}},
        // The long floor starts well before the short ones, which start before the caster.
        {"on a long floor, short ones lower down along it",
         {0, 1.5f, 0},
         {0, 0, 0},
         true,
         {{{0, -1, -16}, {10, 1, 4}}, {{0, 0, 0}, {10, 1, 60}}, {{0, -1, -8}, {10, 1, 4}}}},
        // Its far end lies along the track from where it starts: the caster by that end.
        {"by the far end of a long floor",
         {0, 1.5f, 29},
         {0, 0, 29},
         true,
         {{{0, 0, 0}, {10, 1, 60}}}},
        // Below the raised one the blob would be hidden: it must lie on the top one.
        {"on the higher of two floors",
         {0, 2, 0},
         {0, 0.6f, 0},
         true,
         {{{0, 0.6f, 0}, {8, 1, 8}}, {{0, 0, 0}, {10, 1, 40}}}},
    };
    for (const auto& c : cases) {
        eng::World world;
        auto* camObject = world.CreateObject("Camera");
        // From the front and above, so the floor under the caster is in plain view.
        camObject->GetTransform().SetPosition(c.probe + glm::vec3(0, 6, -8));
        camObject->GetTransform().LookAt(c.probe);
        auto* cam = camObject->AddComponent<eng::Camera>();
        for (const Floor& fl : c.floors) {
            auto* floor = world.CreateObject("Floor");
            floor->GetTransform().SetPosition(fl.position);
            floor->GetTransform().SetLocalScale(fl.scale);
            auto* fr = floor->AddComponent<eng::MeshRenderer>();
            fr->mesh = eng::Primitive::Plane;
            fr->material.shader = "unlit";
        }
        auto* caster = world.CreateObject("Caster");
        caster->GetTransform().SetPosition(c.caster);
        auto* cr = caster->AddComponent<eng::MeshRenderer>();
        cr->mesh = eng::Primitive::Sphere;
        cr->castShadow = true;
        cr->material.shader = "unlit";
        auto* backend = target.Install(world, "/nonexistent/font.ttf");
        world.Frame(1 / 60.f);
        std::vector<uint8_t> px = backend->ReadPixels();
        glm::vec3 at = cam->WorldToScreenPoint(c.probe);
        glm::vec3 away = cam->WorldToScreenPoint(c.probe + glm::vec3(-3, 0, 0));
        const uint8_t* under = Target::At(px, S, S, int(at.x), int(at.y));
        const uint8_t* floorOnly = Target::At(px, S, S, int(away.x), int(away.y));
        EXPECT_EQ(under[0] + 20 < floorOnly[0], c.shadow)
            << c.name << ": " << int(under[0]) << " vs " << int(floorOnly[0]);
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
}

// Round objects small on screen are drawn with coarser meshes; their outline must stay
// where the true shape's is, to within a pixel, at every size and for a flat coin too
// (whose size on screen is its width, not its thickness).
TEST_F(GlContext, RoundObjectsKeepTheirOutlineWhateverTheirSizeOnScreen) {
    const int S = 160;
    Target target(S, S);
    ASSERT_TRUE(target.Complete());
    const float focal = (S / 2.0f) / std::tan(glm::radians(30.0f));  // pixels at depth 1
    struct Case {
        const char* name;
        eng::Primitive mesh;
        glm::vec3 scale;
        float distance;
    };
    const Case cases[] = {
        {"sphere, 4 px", eng::Primitive::Sphere, glm::vec3(1), 17.3f},
        {"sphere, 12 px", eng::Primitive::Sphere, glm::vec3(1), 5.8f},
        {"sphere, 25 px", eng::Primitive::Sphere, glm::vec3(1), 2.8f},
        {"sphere, 60 px", eng::Primitive::Sphere, glm::vec3(2), 2.4f},
        {"coin, 10 px", eng::Primitive::Cylinder, {2, 0.05f, 2}, 13.9f},
        {"coin, 40 px", eng::Primitive::Cylinder, {2, 0.05f, 2}, 3.5f},
    };
    int64_t smallest = 0, largest = 0;
    for (const auto& c : cases) {
        eng::World world;
        auto* cam = world.CreateObject("Camera")->AddComponent<eng::Camera>();
        cam->fieldOfView = 60;
        cam->skyTop = cam->skyBottom = {0, 0, 0, 1};
        auto* o = world.CreateObject("Round");
        o->GetTransform().SetPosition({0, 0, c.distance});
        o->GetTransform().SetLocalScale(c.scale);
        o->GetTransform().SetEulerAngles({90, 0, 0});  // a coin faces the camera
        auto* r = o->AddComponent<eng::MeshRenderer>();
        r->mesh = c.mesh;
        r->material.shader = "unlit";
        r->material.color = {1, 1, 1, 1};
        auto* backend = target.Install(world, "/nonexistent/font.ttf");
        world.Frame(1 / 60.f);
        std::vector<uint8_t> px = backend->ReadPixels();
        // A sphere's outline is where the lines of sight graze it; a coin's is its near face.
        const float half = 0.5f * c.scale.x;
        const float radius = c.mesh == eng::Primitive::Sphere
                                 ? focal * half / std::sqrt(c.distance * c.distance - half * half)
                                 : focal * half / (c.distance - 0.5f * c.scale.y);
        int wrong = 0;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                const float d = std::hypot(x + 0.5f - S / 2.0f, y + 0.5f - S / 2.0f);
                const bool lit = Target::At(px, S, S, x, y)[0] > 128;
                if ((d < radius - 1 && !lit) || (d > radius + 1 && lit)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name << " (radius " << radius << " px)";
        if (&c == &cases[0]) smallest = backend->Vertices();
        if (&c == &cases[3]) largest = backend->Vertices();
        world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
    // And the small one costs the driver fewer vertices than the big one.
    EXPECT_LT(smallest * 4, largest);
}

TEST_F(GlContext, AnUnknownShaderIsReportedOnceAndDrawnLit) {
    const int S = 16;
    Target target(S, S);
    ASSERT_TRUE(target.Complete());
    eng::World world;
    auto* cam = world.CreateObject("Camera")->AddComponent<eng::Camera>();
    cam->skyTop = cam->skyBottom = {0, 0, 0, 1};
    for (int i = 0; i < 2; ++i) {
        auto* o = world.CreateObject("Toon");
        o->GetTransform().SetPosition({0, 0, 4});
        auto* r = o->AddComponent<eng::MeshRenderer>();
        r->material.shader = "toon";
        r->material.color = {1, 1, 1, 1};
    }
    eng::LogCapture log;
    auto* backend = target.Install(world, "/nonexistent/font.ttf");
    world.Frame(1 / 60.f);
    world.Frame(1 / 60.f);
    EXPECT_EQ(log.Count("no shader \"toon\""), 1);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "Toon (MeshRenderer)"));
    std::vector<uint8_t> px = backend->ReadPixels();
    EXPECT_GT(Target::At(px, S, S, S / 2, S / 2)[0], 60);  // drawn, not dropped
    world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
}

}  // namespace
#endif
