// The desktop's render thread: the order and the thread its jobs run on, how its failures
// reach the main thread, its stop with work still queued, and frames drawn there from what
// the main thread collected, pixel for pixel as the same frames drawn on the main thread.
#ifdef ERADASH_HAS_DESKTOP
#include "engine/platform/sdl/render_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/builder.hpp"
#include "engine/input/input.hpp"
#include "engine/particles/particles.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "tests/engine/gl_fixture.hpp"

namespace {

using eng::RenderThread;

std::string Message(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(RenderThread, RunsItsJobsInOrderOnOneThreadBetweenEnterAndLeave) {
    std::vector<std::string> ran;  // only the thread writes it until the stop
    std::thread::id enterOn, leaveOn;
    std::vector<std::thread::id> jobsOn;
    {
        RenderThread thread([&] { ran.push_back("enter"), enterOn = std::this_thread::get_id(); },
                            [&] { ran.push_back("leave"), leaveOn = std::this_thread::get_id(); });
        // More than the queue holds: Post waits for room, and nothing is lost or reordered.
        for (int i = 0; i < 50; ++i)
            thread.Post([&, i] {
                ran.push_back(std::to_string(i));
                jobsOn.push_back(std::this_thread::get_id());
            });
        thread.Wait();
        EXPECT_EQ(ran.size(), 51u) << "every job posted ran before the wait ended";
        thread.Post([&] { ran.push_back("last"); });
        thread.Stop();  // a job still queued runs before leave
    }
    ASSERT_EQ(ran.size(), 53u);
    EXPECT_EQ(ran.front(), "enter");
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<size_t>(i) + 1], std::to_string(i));
    EXPECT_EQ(ran[51], "last");
    EXPECT_EQ(ran.back(), "leave");
    EXPECT_NE(enterOn, std::this_thread::get_id());
    EXPECT_EQ(leaveOn, enterOn);
    for (auto id : jobsOn) EXPECT_EQ(id, enterOn);
}

// What fails on the thread (a context that cannot be made current, a program that does
// not build, a draw) is seen on the main thread, once, with its type and message; the
// jobs after it still run.
TEST(RenderThread, AFailureThereReachesTheMainThreadOnce) {
    struct Case {
        const char* name;
        bool inEnter;  // else in a posted job
        bool shaderError;
    };
    const Case cases[] = {
        {"enter", true, false},
        {"job", false, false},
        {"job with a shader error", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fail = [&] {
            if (c.shaderError) throw eng::gl::ShaderError("lit", "compile", "0:3: syntax error");
            throw std::runtime_error(std::string("failed in ") + c.name);
        };
        const std::string expected =
            c.shaderError ? std::string("shader \"lit\" failed to compile:\n0:3: syntax error")
                          : std::string("failed in ") + c.name;
        bool after = false;
        RenderThread thread(c.inEnter ? RenderThread::Job(fail) : RenderThread::Job(), nullptr);
        if (!c.inEnter) thread.Post(fail);
        thread.Post([&] { after = true; });
        std::exception_ptr failure = thread.WaitIdle();
        ASSERT_TRUE(failure);
        EXPECT_EQ(Message(failure), expected);
        EXPECT_TRUE(after) << "the job after the failure ran";
        EXPECT_FALSE(thread.WaitIdle()) << "reported once";
        if (c.shaderError) {
            thread.Post(fail);
            EXPECT_THROW(thread.Wait(), eng::gl::ShaderError) << "thrown with its own type";
        }
        // Run throws what its own job throws.
        try {
            thread.Run(fail);
            ADD_FAILURE() << "Run did not throw";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// The hand-over of a frame waits for the frame before to be drawn, not for the swap posted
// after it: waiting for a job does not wait for the ones behind it.
TEST(RenderThread, WaitingForAJobDoesNotWaitForTheJobsAfterIt) {
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> firstDone{false}, secondDone{false};
    RenderThread thread(nullptr, nullptr);
    const uint64_t first = thread.Post([&] { firstDone = true; });
    const uint64_t second = thread.Post([&] {
        std::lock_guard wait(gate);  // until the test lets it go
        secondDone = true;
    });
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(thread.WaitFor(first));
    EXPECT_TRUE(firstDone.load());
    EXPECT_FALSE(secondDone.load()) << "the job after it is still held";
    held.unlock();
    EXPECT_FALSE(thread.WaitFor(second));
    EXPECT_TRUE(secondDone.load());
}

TEST(RenderThread, AJobPostedAfterTheStopIsRefusedRatherThanWaitedForForEver) {
    RenderThread thread(nullptr, nullptr);
    thread.Stop();
    EXPECT_THROW(thread.Post([] {}), std::logic_error);
    EXPECT_FALSE(thread.WaitIdle());
}

// A stop with a slow job under way and more queued waits for them, then ends.
TEST(RenderThread, StopsWithJobsInFlight) {
    std::atomic<int> done{0};
    {
        RenderThread thread(nullptr, nullptr);
        for (int i = 0; i < 3; ++i)
            thread.Post([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++done;
            });
    }  // the destructor stops it
    EXPECT_EQ(done.load(), 3);
}

// --- frames drawn on the thread ----------------------------------------------------------

// A camera, a box that moves every frame, particles and a line of text that changes every
// frame: each frame differs from the one before, so a frame drawn from the wrong collection
// (the one before, or one half overwritten) shows.
struct MovingScene {
    eng::World world;
    eng::SceneObject* box = nullptr;
    eng::Text* label = nullptr;

    explicit MovingScene(bool text) {
        eng::RegisterUiEngineTypes();
        world.random.Seed(7);  // the same particles on both sides
        auto* camObject = world.CreateObject("Camera");
        camObject->SetTag("MainCamera");
        camObject->AddComponent<eng::Camera>()->skyTop = {0, 0.5f, 1, 1};
        box = world.CreateObject("Box");
        auto* r = box->AddComponent<eng::MeshRenderer>();
        r->material.color = {1, 0.3f, 0, 1};
        auto* sparks = world.CreateObject("Sparks");
        sparks->GetTransform().SetPosition({0, -0.5f, 4});
        auto* ps = sparks->AddComponent<eng::ParticleSystem>();
        ps->loop = true;
        ps->emissionRate = 120;
        ps->additive = false;
        if (!text) return;
        std::string doc = R"({"objects": [{"name": "Canvas", "components": {
            "Canvas": {"referenceResolution": [64, 48]}, "RectTransform": {}},
            "children": [{"name": "Label", "components": {
                "RectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                "Text": {"text": "0", "fontSize": 20, "color": "#ffffff", "alignment": "UpperLeft"}}}]}]})";
        auto built = eng::BuildSceneDocument(world, eng::Json::parse(doc), "label.json");
        EXPECT_TRUE(built.Ok()) << built.problems.Report();
        world.Commit(std::move(built), nullptr, nullptr);
        label = world.FindObjectOfType<eng::Text>();
    }
    // Frame n: the box moves across, the label counts.
    void Frame(int n) {
        box->GetTransform().SetPosition({-1.5f + 0.25f * static_cast<float>(n), 0, 4});
        if (label) label->text = std::to_string(n * 7);
        world.Frame(1 / 60.f);
    }
};

class RenderThreadGl : public eng::test::GlContext {
protected:
    // The fixture's context handed over to a render thread, as the desktop does; the
    // fixture takes it back in TakeBack, for its tear-down.
    std::unique_ptr<RenderThread> HandOver() {
        SDL_GL_MakeCurrent(window_, nullptr);
        return RenderThread::ForContext(window_, context_);
    }
    void TakeBack() { SDL_GL_MakeCurrent(window_, context_); }
};

// The render thread could not take the context: the backend's construction on it fails
// with that reason, on the main thread, and what was built without a context goes there.
TEST_F(RenderThreadGl, AContextTheThreadCannotTakeIsAClearErrorAtTheStart) {
    SDL_GL_MakeCurrent(window_, nullptr);
    {
        RenderThread thread(
            [] {
                throw std::runtime_error("cannot make the context current on the render thread");
            },
            nullptr);
        try {
            eng::ThreadedRenderBackend backend(thread, "/nonexistent/font.ttf");
            ADD_FAILURE() << "the backend was built without a context";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot make the context current on the render thread");
        }
        EXPECT_FALSE(thread.WaitIdle()) << "the failure was reported once, by the constructor";
    }
    SDL_GL_MakeCurrent(window_, context_);
}

TEST_F(RenderThreadGl, FramesDrawnThereAreTheFramesDrawnHere) {
    const int W = 64, H = 48, FRAMES = 8;
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (FILE* f = std::fopen(font.c_str(), "rb"))
        std::fclose(f);
    else
        font = "/nonexistent/font.ttf";  // the scene then has no text; the rest still counts

    // On this thread, the way the web and the tests draw.
    std::vector<std::vector<uint8_t>> here;
    {
        eng::test::Target target(W, H);
        ASSERT_TRUE(target.Complete());
        MovingScene scene(true);
        auto* gl = target.Install(scene.world, font);
        for (int n = 0; n < FRAMES; ++n) {
            scene.Frame(n);
            here.push_back(gl->ReadPixels());
        }
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        scene.world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
    }
    for (int n = 1; n < FRAMES; ++n)
        ASSERT_NE(here[static_cast<size_t>(n)], here[static_cast<size_t>(n) - 1])
            << "frame " << n << " looks like the one before: the test could not tell them apart";

    // On a render thread: the context goes over to it.
    std::vector<std::vector<uint8_t>> there;
    std::optional<eng::test::Target> target;
    {
        auto handedOver = HandOver();
        RenderThread& thread = *handedOver;
        thread.Run([&] { target.emplace(W, H); });
        MovingScene scene(true);
        scene.world.Get<eng::Input>().SetScreenSize({W, H});
        auto backend = std::make_unique<eng::ThreadedRenderBackend>(thread, font);
        auto* threaded = backend.get();
        threaded->Inner().SetViewport({W, H});
        scene.world.Get<eng::Renderer>().SetBackend(std::move(backend));
        for (int n = 0; n < FRAMES; ++n) {
            scene.Frame(n);
            // Read back only every other frame: the frames between are drawn while the
            // next one is collected, as in play.
            if (n % 2 == 1 || n == FRAMES - 1) {
                glm::ivec2 size{0};
                there.push_back(threaded->ReadPixels(size));
                EXPECT_EQ(size, glm::ivec2(W, H));
            } else {
                there.emplace_back();
            }
        }
        EXPECT_EQ(threaded->DrawnSoFar().frames, static_cast<uint64_t>(FRAMES));
        thread.Run([&] {
            GLenum error = glGetError();
            if (error != GL_NO_ERROR) throw std::runtime_error("GL error " + std::to_string(error));
        });
        // One more frame, and the backend dropped with its draw still in flight.
        scene.Frame(FRAMES);
        scene.world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
        thread.Run([&] { target.reset(); });
    }
    ASSERT_EQ(there.size(), here.size());
    for (size_t n = 0; n < here.size(); ++n)
        if (!there[n].empty()) {
            size_t differ = 0;
            for (size_t i = 0; i < here[n].size(); ++i) differ += there[n][i] != here[n][i];
            EXPECT_TRUE(there[n] == here[n]) << "frame " << n << " differs in " << differ;
        }
    TakeBack();
}

// A swap posted after a frame's draw holds the thread (as vsync does): the next frame's
// hand-over waits for it only when swaps are said to wait for the display.
TEST_F(RenderThreadGl, TheHandOverWaitsForTheSwapBeforeOnlyWhenSwapsWaitForTheDisplay) {
    for (bool swapsWait : {false, true}) {
        SCOPED_TRACE(swapsWait ? "swaps wait" : "swaps are quick");
        auto handedOver = HandOver();
        RenderThread& thread = *handedOver;
        MovingScene scene(false);
        scene.world.Get<eng::Input>().SetScreenSize({32, 32});
        auto backend =
            std::make_unique<eng::ThreadedRenderBackend>(thread, "/nonexistent/font.ttf");
        auto* threaded = backend.get();
        threaded->SetSwapsWait(swapsWait);
        threaded->Inner().SetViewport({32, 32});
        scene.world.Get<eng::Renderer>().SetBackend(std::move(backend));
        scene.Frame(0);
        // The "swap": held until the test opens it, or a watchdog does if the hand-over
        // waits for it (the test would otherwise never get to open it).
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        std::once_flag once;
        auto openIt = [&] { std::call_once(once, [&] { open.set_value(); }); };
        std::atomic<bool> swapped{false}, returned{false}, byWatchdog{false};
        thread.Post([opened, &swapped] {
            opened.wait();
            swapped = true;
        });
        std::thread watchdog([&] {
            for (int i = 0; i < (swapsWait ? 20 : 300) && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!returned) {
                byWatchdog = true;
                openIt();
            }
        });
        scene.Frame(1);
        returned = true;
        const bool waited = byWatchdog.load();
        openIt();
        watchdog.join();
        EXPECT_EQ(waited, swapsWait) << (swapsWait ? "the hand-over did not wait for the swap"
                                                   : "the hand-over waited for the swap");
        scene.world.Get<eng::Renderer>().SetBackend(std::make_unique<eng::NullRenderBackend>());
        EXPECT_TRUE(swapped.load());
    }
    TakeBack();
}

}  // namespace
#endif
