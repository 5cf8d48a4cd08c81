// The desktop's render thread: the GL context is current on it, and every GL call of the
// game is made there (the backend's building, the frames' draws, the swap, reading the
// last frame back, the backend's destruction). The main thread runs the world and reads
// it into the frame to draw (GlRenderBackend::Collect); the render thread draws that frame
// and swaps it while the main thread goes on with the next one. One frame is in flight:
// the main thread waits for the draw before it hands over the next frame, never while it
// runs the world.
#pragma once
#include <SDL2/SDL.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/render.hpp"

namespace eng {

// A thread that runs jobs in the order they were posted, for one thread that posts them
// and waits for them.
class RenderThread {
public:
    using Job = std::function<void()>;
    // `enter` runs first on the new thread (it makes the context current there), `leave`
    // last, after every job (it lets the context go). A failure of `enter`, or of a job, is
    // kept and reported by the next wait; the jobs after it still run.
    RenderThread(Job enter, Job leave);
    // The thread for a window's GL context, which the calling thread has let go: it makes
    // the context current as it starts, and lets it go (and SDL's data for the thread) as
    // it ends. The context is deleted by the caller, after the thread.
    static std::unique_ptr<RenderThread> ForContext(SDL_Window* window, SDL_GLContext context);
    // Stop().
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Queued behind the jobs already posted; waits only while the queue is full. Returns
    // the job's number (1 for the first), to wait for it.
    uint64_t Post(Job job);
    // Until job `number` and every one before it has run (the jobs after it may still be
    // running: a thread busy with them need not be woken to take the next). The first
    // failure since the last wait, or null; it is reported once.
    std::exception_ptr WaitFor(uint64_t number);
    // Until every job posted so far has run; as WaitFor.
    std::exception_ptr WaitIdle();
    // WaitIdle, and what failed is thrown here.
    void Wait();
    // Runs `job` there and waits for it; a failure (its own, or an earlier job's) is
    // thrown here.
    void Run(Job job);
    // The jobs posted run, then `leave`, and the thread ends. A failure not yet reported
    // is logged. Nothing may be posted after.
    void Stop();
    bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();

    static constexpr size_t CAPACITY = 4;
    std::mutex mutex_;
    // Each waiter has its own, so that nobody is woken for what it does not wait for (a
    // wake-up and a wait again are two trips to the kernel each frame).
    std::condition_variable wake_;  // the thread: a job, or the stop
    std::condition_variable room_;  // the callers of Post: room in the queue
    std::condition_variable done_;  // the caller of WaitFor: the job it waits for is done
    std::array<Job, CAPACITY> queue_;
    size_t head_ = 0, count_ = 0;
    uint64_t posted_ = 0, finished_ = 0;  // jobs posted and run so far
    uint64_t awaited_ = 0;                // the job the caller waits for, or 0
    bool stopping_ = false;
    std::exception_ptr failure_;
    Job enter_, leave_;
    std::thread thread_;
};

// A GL backend whose frames are drawn on a render thread. Render collects the world on
// the calling thread, waits for the frame before to be drawn, publishes the new one and
// posts its draw; the caller then posts the swap (and may read the frame back first).
class ThreadedRenderBackend : public RenderBackend {
public:
    // The backend is built on the thread; what its constructor throws (ShaderError) is
    // thrown here.
    ThreadedRenderBackend(RenderThread& thread, const std::string& fontPath);
    // Waits for the jobs under way, then the backend goes, on the thread.
    ~ThreadedRenderBackend() override;
    ThreadedRenderBackend(const ThreadedRenderBackend&) = delete;
    ThreadedRenderBackend& operator=(const ThreadedRenderBackend&) = delete;

    // Collects the frame, waits for the last frame's draw (and, with SwapsWait, for the
    // swap posted after it), publishes and posts the draw. A failure of an earlier job on
    // the thread is thrown from here (after this frame is handed over): the world's phase
    // logs it and the game goes on.
    void Render(World& world) override;
    // Whether a swap waits for the display (vsync). Then the next frame is handed over only
    // once the swap before it is done, so that the world runs at most a frame ahead of the
    // screen; waiting for the draw alone would let it run two ahead, a frame more between a
    // tap and its picture. Without vsync a swap is quick, and the hand-over waits for the
    // draw alone: the thread then goes from a swap to the next draw without sleeping.
    void SetSwapsWait(bool wait) { swapsWait_ = wait; }
    // The draw calls of the last frame known to be drawn: the one before the last Render.
    int DrawCalls() const override { return lastDrawCalls_; }

    struct Drawn {
        uint64_t frames = 0, drawCalls = 0, vertices = 0;
    };
    // Waits for the jobs under way (a failure of one is logged); the figures of every frame
    // drawn so far.
    Drawn DrawnSoFar();
    // Waits for the draw under way; the last frame drawn as RGBA rows, top row first, and
    // its size.
    std::vector<uint8_t> ReadPixels(glm::ivec2& size);
    // For the calls that only the collecting thread makes: SetViewport, Viewport,
    // FontError (all of them read nothing the thread writes).
    gl::GlRenderBackend& Inner() { return *gl_; }

private:
    RenderThread& thread_;
    std::unique_ptr<gl::GlRenderBackend> gl_;
    uint64_t lastDraw_ = 0;  // the number of the last draw posted
    bool swapsWait_ = false;
    int lastDrawCalls_ = 0;  // the calling thread's copy
    Drawn drawn_;            // written on the thread, read after a wait
};

}  // namespace eng
