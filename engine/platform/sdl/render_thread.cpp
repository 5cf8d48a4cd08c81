#include "engine/platform/sdl/render_thread.hpp"

#include <stdexcept>
#include <utility>

#include "engine/log/log.hpp"

namespace eng {

namespace {

std::string Describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace

RenderThread::RenderThread(Job enter, Job leave)
    : enter_(std::move(enter)), leave_(std::move(leave)) {
    thread_ = std::thread([this] { Loop(); });
}

RenderThread::~RenderThread() { Stop(); }

std::unique_ptr<RenderThread> RenderThread::ForContext(SDL_Window* window, SDL_GLContext context) {
    return std::make_unique<RenderThread>(
        [window, context] {
            if (SDL_GL_MakeCurrent(window, context) != 0)
                throw std::runtime_error(
                    std::string(
                        "cannot make the OpenGL ES context current on the render thread: ") +
                    SDL_GetError());
        },
        [window] {
            SDL_GL_MakeCurrent(window, nullptr);
            // SDL keeps the thread's current window and context in thread-local storage that
            // it frees by itself only for threads it made.
            SDL_TLSCleanup();
        });
}

void RenderThread::Loop() {
    // Only the jobs' failures are kept here: the log is the main thread's.
    auto keep = [this](std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
    };
    try {
        if (enter_) enter_();
    } catch (...) {
        keep(std::current_exception());
    }
    for (;;) {
        Job job;
        bool full = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return count_ > 0 || stopping_; });
            if (count_ == 0) break;  // stopping, and nothing left to run
            job = std::move(queue_[head_]);
            queue_[head_] = nullptr;
            head_ = (head_ + 1) % CAPACITY;
            full = count_ == CAPACITY;
            --count_;
        }
        if (full) room_.notify_all();
        try {
            job();
        } catch (...) {
            keep(std::current_exception());
        }
        job = nullptr;  // what it holds goes here, before the caller is told
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            ++finished_;
            awaited = awaited_ != 0 && finished_ >= awaited_;
        }
        if (awaited) done_.notify_all();
    }
    try {
        if (leave_) leave_();
    } catch (...) {
        keep(std::current_exception());
    }
}

uint64_t RenderThread::Post(Job job) {
    uint64_t number = 0;
    {
        std::unique_lock lock(mutex_);
        // A job after the stop would never run, and a wait for it never end.
        if (stopping_) throw std::logic_error("render thread: a job posted after the stop");
        room_.wait(lock, [this] { return count_ < CAPACITY; });
        queue_[(head_ + count_) % CAPACITY] = std::move(job);
        ++count_;
        number = ++posted_;
    }
    wake_.notify_one();
    return number;
}

std::exception_ptr RenderThread::WaitFor(uint64_t number) {
    std::unique_lock lock(mutex_);
    awaited_ = number;
    done_.wait(lock, [this, number] { return finished_ >= number; });
    awaited_ = 0;
    return std::exchange(failure_, nullptr);
}

std::exception_ptr RenderThread::WaitIdle() {
    uint64_t last = 0;
    {
        std::lock_guard lock(mutex_);
        last = posted_;
    }
    return WaitFor(last);
}

void RenderThread::Wait() {
    if (std::exception_ptr failure = WaitIdle()) std::rethrow_exception(failure);
}

void RenderThread::Run(Job job) {
    Post(std::move(job));
    Wait();
}

void RenderThread::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (failure_) Log::Error("render thread: " + Describe(failure_));
    failure_ = nullptr;
}

// --- the backend ------------------------------------------------------------------------

ThreadedRenderBackend::ThreadedRenderBackend(RenderThread& thread, const std::string& fontPath)
    : thread_(thread) {
    try {
        thread_.Run([this, &fontPath] { gl_ = std::make_unique<gl::GlRenderBackend>(fontPath); });
    } catch (...) {
        // Built, or half built, without the context (the thread could not take it): what
        // there is goes there all the same, not here.
        thread_.Post([this] { gl_.reset(); });
        thread_.WaitIdle();
        throw;
    }
}

ThreadedRenderBackend::~ThreadedRenderBackend() {
    try {
        if (std::exception_ptr failure = thread_.WaitIdle())
            Log::Error("render thread: " + Describe(failure));
        // GL objects go on the thread their context is current on.
        thread_.Post([this] { gl_.reset(); });
        if (std::exception_ptr failure = thread_.WaitIdle())
            Log::Error("render thread: " + Describe(failure));
    } catch (const std::exception& e) {
        // The thread is gone, and the context with it: the GL objects went with the
        // context, and the backend's memory goes here without a GL call.
        Log::Error(e.what());
        gl_.release();
    }
}

void ThreadedRenderBackend::Render(World& world) {
    // Read while the frame before is still being drawn: the frame being collected is not
    // the one the thread reads.
    gl_->Collect(world);
    std::exception_ptr failure = swapsWait_ ? thread_.WaitIdle() : thread_.WaitFor(lastDraw_);
    lastDrawCalls_ = gl_->DrawCalls();
    gl_->Publish();
    lastDraw_ = thread_.Post([this] {
        gl_->Draw();
        ++drawn_.frames;
        drawn_.drawCalls += static_cast<uint64_t>(gl_->DrawCalls());
        drawn_.vertices += static_cast<uint64_t>(gl_->Vertices());
    });
    if (failure) std::rethrow_exception(failure);
}

ThreadedRenderBackend::Drawn ThreadedRenderBackend::DrawnSoFar() {
    // For figures only: a failure is logged, not thrown.
    if (std::exception_ptr failure = thread_.WaitIdle())
        Log::Error("render thread: " + Describe(failure));
    return drawn_;
}

std::vector<uint8_t> ThreadedRenderBackend::ReadPixels(glm::ivec2& size) {
    std::vector<uint8_t> pixels;
    thread_.Run([this, &pixels, &size] {
        pixels = gl_->ReadPixels();
        size = gl_->DrawnViewport();
    });
    return pixels;
}

}  // namespace eng
