#include "engine/platform/sdl/desktop.hpp"

#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/input/finger_numbers.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/pause.hpp"
#include "engine/platform/sdl/openal_audio.hpp"
#include "engine/platform/sdl/render_thread.hpp"
#include "engine/platform/sdl/rumble_haptics.hpp"
#include "engine/platform/sdl/screenshot.hpp"
#include "engine/platform/sdl/threaded_gl.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/render.hpp"

namespace eng {

namespace {

// The step of screenshot and frame-count runs: 60 frames are one second of game time however fast
// the machine draws them.
constexpr float FIXED_FRAME = 1.0f / 60.0f;
constexpr float MAX_FRAME = 0.1f;  // a stall (a dragged window, a breakpoint) counts as this long
// The last resort of FontPath(), handed on without a look at the disk; Open() prints whatever font
// error the backend then has.
const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Works on keycodes, not scancodes, so letters follow the user's keyboard layout. Both Enter keys
// become one engine key. A key that is not listed gives nullopt, and OnKey() drops it.
std::optional<Key> MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_a:
            return Key::A;
        case SDLK_d:
            return Key::D;
        case SDLK_w:
            return Key::W;
        case SDLK_s:
            return Key::S;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_F11:
            return Key::F11;
        case SDLK_r:
            return Key::R;
        case SDLK_n:
            return Key::N;
        case SDLK_m:
            return Key::M;
        case SDLK_v:
            return Key::V;
        default:
            return std::nullopt;
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while the engine wants left 0, right 1,
// middle 2, so subtracting one would swap two of them. Side buttons give -1, which PollEvents()
// skips.
int MapButton(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// The calling thread's time in the kernel so far (page faults, driver calls) and its page
// faults.
struct ThreadKernel {
    double seconds = 0;
    long faults = 0;
};
ThreadKernel ThreadKernelSoFar() {
    rusage u{};
    if (getrusage(RUSAGE_THREAD, &u) != 0) return {};
    return {static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6,
            u.ru_minflt + u.ru_majflt};
}

// Seconds used up on the given CPU clock, for example 1 s and 250,000,000 ns give 1.25. Run()
// takes one reading before the loop and one after it and uses the difference.
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The UI atlas baked next to the binary at build time; else a font to bake it from at
// start-up: the copy next to the binary, or the system's.
std::string FontPath() {
    // SDL allocates the path, so it is freed here, and it ends in a separator, so names are
    // appended directly. If SDL has none, base stays empty and the loop stops at once rather than
    // probing the working directory.
    std::string base;
    if (char* b = SDL_GetBasePath()) {
        base = b;
        SDL_free(b);
    }
    // The order is the preference: a baked atlas wins over the font file. Opening for reading
    // shows that a file is there and also readable.
    for (const char* name : {"fonts/ui.atlas", "fonts/DejaVuSans-Bold.ttf"}) {
        if (base.empty()) break;
        std::string path = base + name;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return SYSTEM_FONT;
}

class Desktop {
public:
    Desktop(World& world, const DesktopOptions& options)
        : world_(world), options_(options), input_(world.Get<Input>()), hold_(world) {}
    // Covers the early returns of Run(). After a full run Close() has already been called, and the
    // second call finds nothing left to undo.
    ~Desktop() { Close(); }
    int Run();

private:
    int Open();
    int NoDisplay(const std::string& why) const;
    int Capture();  // the screenshot of the frame just drawn; the exit code
    void Present() {
        renderThread_->Post([window = window_] { SDL_GL_SwapWindow(window); });
    }
    void Close();
    void PollEvents();
    void OnWindowEvent(const SDL_WindowEvent& e);
    void OnKey(const SDL_KeyboardEvent& e, bool down);
    void SetAway(bool away);
    // While paused: true when the event resumes the game (it then goes no further).
    bool ResumesPause(const SDL_Event& e);
    void RefreshSize();
    glm::vec2 MousePixels(int x, int y) const;
    glm::vec2 TouchPixels(float x, float y) const {
        return {x * static_cast<float>(drawable_.x), (1 - y) * static_cast<float>(drawable_.y)};
    }
    int FingerFor(SDL_FingerID id, bool create);

    World& world_;
    const DesktopOptions& options_;
    Input& input_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int swapInterval_ = 0;
    std::unique_ptr<RenderThread> renderThread_;  // the context is current on it
    ThreadedRenderBackend* threaded_ = nullptr;
    gl::GlRenderBackend* backend_ = nullptr;  // threaded_'s; its calls of the main thread only
    RumbleHaptics* rumble_ = nullptr;
    bool sdlStarted_ = false, gamepads_ = false, quit_ = false;
    static constexpr uint32_t PADS_EVERY_MS = 100;
    uint32_t padsLookedAt_ = 0;  // SDL_GetTicks of the last controller update
    // Kept apart because each ends with its own event: a window that is restored but not yet
    // focused may still have to hold the game.
    bool minimised_ = false, unfocused_ = false;
    // Both start at 1 and RefreshSize() keeps them there or above, so the division in
    // MousePixels() never meets a zero.
    glm::ivec2 drawable_{1}, windowSize_{1};
    FingerNumbers fingers_;  // the platform's touch ids -> the engine's fingers
    PauseControl hold_;
};

// One line on stderr, and the way out: a capture run needs some display (a virtual one
// will do); anything else can play headless.
int Desktop::NoDisplay(const std::string& why) const {
    if (!options_.screenshot.empty())
        std::fprintf(stderr,
                     "eradash: --screenshot needs a display and %s; xvfb-run -a gives it a "
                     "virtual one.\n",
                     why.c_str());
    else
        std::fprintf(stderr, "eradash: %s; run with --headless to play without a window.\n",
                     ("no display could be opened (" + why + ")").c_str());
    // The code 2 stands for a run that could not begin, here for want of a display; a failed
    // context or shader gives 1.
    return 2;
}

int Desktop::Open() {
    // Without any display to talk to, SDL's video drivers only print their own complaints
    // (Wayland's XDG_RUNTIME_DIR, X11's cannot open) before failing; say it once instead.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER"))
        return NoDisplay("DISPLAY is not set");
    ThreadedGlRequest threadedGl;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The game only rumbles controllers: SDL need not look for them (two polls of the
    // hot-plug sockets, a read of each pad) in every event pump. PollEvents asks instead.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoDisplay(SDL_GetError());
    sdlStarted_ = true;
    // A controller is optional: without the subsystem the game simply has no rumble.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) gamepads_ = true;
    // SDL falls back to drawing nowhere when there is no display; only take that when asked.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked))
        return NoDisplay("DISPLAY is not reachable");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    window_ = SDL_CreateWindow("Era Dash", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.windowSize.x, options_.windowSize.y,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        std::fprintf(
            stderr,
            "eradash: cannot open a window (%s); run with --headless to play without a window.\n",
            SDL_GetError());
        return 2;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::fprintf(stderr, "eradash: cannot create an OpenGL ES 3.0 context: %s\n",
                     SDL_GetError());
        return 1;
    }
    threadedGl.Done();
    SDL_GL_MakeCurrent(window_, context_);
    if (options_.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options_.vsync) SDL_GL_SetSwapInterval(0);
    swapInterval_ = SDL_GL_GetSwapInterval();
    // From here on the context is the render thread's: every GL call is made there.
    SDL_GL_MakeCurrent(window_, nullptr);
    renderThread_ = RenderThread::ForContext(window_, context_);
    try {
        auto backend = std::make_unique<ThreadedRenderBackend>(*renderThread_, FontPath());
        backend_ = &backend->Inner();
        threaded_ = backend.get();
        threaded_->SetSwapsWait(swapInterval_ != 0);
        if (!backend_->FontError().empty())
            std::fprintf(stderr, "eradash: %s; text is not drawn\n", backend_->FontError().c_str());
        world_.Get<Renderer>().SetBackend(std::move(backend));
    } catch (const std::exception& e) {  // a program that does not build (ShaderError), or
                                         // a context the render thread cannot take
        std::fprintf(stderr, "eradash: %s\n", e.what());
        return 1;
    }
    if (gamepads_) {
        auto rumble = std::make_unique<RumbleHaptics>();
        rumble_ = rumble.get();
        world_.haptics.SetBackend(std::move(rumble));
    }
    // Without a sound device the game plays on, silent.
    if (auto audio = CreateOpenAlBackend()) {
        world_.Get<Audio>().SetBackend(std::move(audio));
        // Sounds are made off the main thread before they are first played.
        world_.Get<AudioClipCache>().SynthesiseInBackground(true);
    }
    RefreshSize();
    return 0;
}

void Desktop::Close() {
    if (backend_) {
        // GL objects go while their context still exists (on the render thread, after the
        // frame in flight).
        world_.Get<Renderer>().SetBackend(std::make_unique<NullRenderBackend>());
        backend_ = nullptr;
        threaded_ = nullptr;
    }
    renderThread_.reset();  // the thread lets the context go before it is deleted here
    if (rumble_) {
        // The controller goes before SDL does; impulses after this are only recorded.
        rumble_->Close();
        world_.haptics.SetBackend(std::make_unique<RecordingHaptics>());
        rumble_ = nullptr;
    }
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (gamepads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    gamepads_ = false;
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    sdlStarted_ = false;
}

// Runs before each drawn frame as well as on size events, so a missed event cannot leave the
// viewport stale. Input gets the size in drawable pixels, the unit MousePixels() and TouchPixels()
// produce.
void Desktop::RefreshSize() {
    SDL_GL_GetDrawableSize(window_, &drawable_.x, &drawable_.y);
    SDL_GetWindowSize(window_, &windowSize_.x, &windowSize_.y);
    drawable_ = glm::max(drawable_, glm::ivec2(1));
    windowSize_ = glm::max(windowSize_, glm::ivec2(1));
    input_.SetScreenSize(drawable_);
    if (backend_) backend_->SetViewport(drawable_);
}

glm::vec2 Desktop::MousePixels(int x, int y) const {
    // Mouse events are in window points; a high-DPI drawable has more pixels than points.
    glm::vec2 scale = glm::vec2(drawable_) / glm::vec2(windowSize_);
    // SDL counts y down from the top, the engine up from the bottom. With an 800x600 window and a
    // 1600x1200 drawable, the point (100, 50) becomes (200, 1100).
    return {static_cast<float>(x) * scale.x,
            static_cast<float>(drawable_.y) - static_cast<float>(y) * scale.y};
}

// Only a finger going down may create a number. With create false an unknown touch gives a
// negative result, and the callers ignore the event.
int Desktop::FingerFor(SDL_FingerID id, bool create) {
    return fingers_.For(static_cast<int64_t>(id), create);
}

void Desktop::SetAway(bool away) { hold_.SetAway(away); }

// Sees each event before the normal handling. True means the event is used up, whether or not it
// ended the pause; false lets it through, so window, quit and controller events still work while
// paused.
bool Desktop::ResumesPause(const SDL_Event& e) {
    if (!hold_.Paused()) return false;
    switch (e.type) {
        case SDL_KEYDOWN: {
            // The Escape that opened the pause may still be held, and its repeats would close it
            // again at once.
            if (e.key.repeat) return true;
            // Fullscreen switches and bare modifiers leave the pause as it is.
            SDL_Keycode k = e.key.keysym.sym;
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) return false;
            // Swallowed without resuming, since Alt goes down before Enter in Alt+Enter and would
            // otherwise end the pause before the switch.
            if (k == SDLK_LALT || k == SDLK_RALT || k == SDLK_LCTRL || k == SDLK_RCTRL ||
                k == SDLK_LSHIFT || k == SDLK_RSHIFT || k == SDLK_LGUI || k == SDLK_RGUI)
                return true;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            break;
        case SDL_FINGERDOWN:
            break;
        case SDL_KEYUP:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            return true;  // the game hears nothing while it is paused
        default:
            return false;
    }
    // Takes away the player's reason only. If the window is also away, the hold goes on until that
    // ends too.
    hold_.SetPaused(false);
    return true;
}

// Each event updates one flag, then the away state is worked out afresh from both, so the order in
// which minimise and focus events arrive does not matter.
void Desktop::OnWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            RefreshSize();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimised_ = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            unfocused_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            unfocused_ = false;
            break;
        default:
            break;
    }
    // A capture run keeps going whatever happens to the window: it replays a fixed script.
    bool fixed = !options_.screenshot.empty() || options_.frames > 0;
    SetAway(!fixed && (minimised_ || (unfocused_ && options_.pauseOnFocusLoss)));
}

void Desktop::OnKey(const SDL_KeyboardEvent& e, bool down) {
    // Auto-repeat is dropped so that one physical press gives one KeyDown.
    if (e.repeat) return;
    SDL_Keycode k = e.keysym.sym;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    if (down && (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER)))) {
        // The desktop fullscreen mask contains the plain fullscreen bit, so this is true for
        // either kind.
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        RefreshSize();
        // F11 goes on to the input as a key of its own; the Enter of Alt+Enter stops here, so the
        // game does not take it for a confirmation.
        if (k != SDLK_F11) return;
    }
    if (auto key = MapKey(k)) {
        if (down)
            input_.KeyDown(*key);
        else
            input_.KeyUp(*key);
    }
}

void Desktop::PollEvents() {
    if (gamepads_) {
        // Ten times a second for controllers plugged in or out, and every frame while a
        // rumble plays: SDL ends a rumble in this update.
        const uint32_t now = SDL_GetTicks();
        if ((rumble_ && rumble_->Rumbling(now)) || now - padsLookedAt_ >= PADS_EVERY_MS) {
            SDL_GameControllerUpdate();
            padsLookedAt_ = now;
        }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (ResumesPause(e)) continue;
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
                if (rumble_) rumble_->OnEvent(e);
                break;
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                OnWindowEvent(e.window);
                break;
            case SDL_KEYDOWN:
                OnKey(e.key, true);
                break;
            case SDL_KEYUP:
                OnKey(e.key, false);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                int b = MapButton(e.button.button);
                if (b < 0) break;
                glm::vec2 p = MousePixels(e.button.x, e.button.y);
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    input_.MouseDown(b, p);
                else
                    input_.MouseUp(b, p);
                break;
            }
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    input_.MouseMove(MousePixels(e.motion.x, e.motion.y));
                break;
            case SDL_FINGERDOWN:
                input_.FingerDown(FingerFor(e.tfinger.fingerId, true),
                                  TouchPixels(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION: {
                int id = FingerFor(e.tfinger.fingerId, false);
                if (id >= 0) input_.FingerMove(id, TouchPixels(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_FINGERUP: {
                int id = FingerFor(e.tfinger.fingerId, false);
                if (id < 0) break;
                input_.FingerUp(id, TouchPixels(e.tfinger.x, e.tfinger.y));
                fingers_.Release(e.tfinger.fingerId);
                break;
            }
            default:
                break;
        }
    }
}

int Desktop::Capture() {
    std::string error;
    glm::ivec2 size{0};
    std::vector<uint8_t> pixels;
    try {
        pixels = threaded_->ReadPixels(size);
    } catch (const std::exception& e) {
        error = std::string("cannot read the last frame back: ") + e.what();
    }
    if (error.empty() && WritePng(options_.screenshot, size, pixels, error)) return 0;
    std::fprintf(stderr, "eradash: %s\n", error.c_str());
    return 1;
}

int Desktop::Run() {
    if (!options_.screenshot.empty() && options_.frames == 0 && !options_.keepGoing) {
        std::fprintf(stderr,
                     "eradash: --screenshot needs --frames N (or a bot or script run that ends by "
                     "itself)\n");
        return 2;
    }
    if (int code = Open(); code != 0) return code;
    const bool fixed = !options_.screenshot.empty() || options_.frames > 0;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    uint64_t previous = SDL_GetPerformanceCounter();
    const uint64_t started = previous;
    const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
                 threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const ThreadKernel kernelStart = ThreadKernelSoFar();
    // The render thread's own CPU, read there.
    double renderStart = 0, renderEnd = 0;
    ThreadKernel renderKernelStart, renderKernelEnd;
    auto renderCpu = [this](double& cpu, ThreadKernel& kernel) {
        try {
            renderThread_->Run([&cpu, &kernel] {
                cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                kernel = ThreadKernelSoFar();
            });
        } catch (const std::exception& e) {
            Log::Error(std::string("render thread: ") + e.what());
        }
    };
    if (options_.stats) renderCpu(renderStart, renderKernelStart);
    const ThreadedRenderBackend::Drawn drawnStart = threaded_->DrawnSoFar();
    uint64_t frames = 0;
    int code = 0;
    while (!quit_) {
        PollEvents();
        if (quit_ || world_.ExitRequested()) break;
        if (hold_.Held()) {
            // Time stands still while the game is held: no frames, no clock. A capture run
            // counts the paused frames it draws, so it can picture the pause.
            if (hold_.Paused() && !hold_.Away()) {
                RefreshSize();
                hold_.DrawStill();
                bool last = fixed && ++frames >= options_.frames;
                if (last && !options_.screenshot.empty()) code = Capture();
                Present();
                if (last) break;
            }
            if (!fixed) SDL_WaitEventTimeout(nullptr, 100);
            previous = SDL_GetPerformanceCounter();
            continue;
        }
        uint64_t now = SDL_GetPerformanceCounter();
        float dt = fixed ? FIXED_FRAME
                         : static_cast<float>(static_cast<double>(now - previous) / frequency);
        previous = now;
        dt = std::min(std::max(dt, 0.0f), MAX_FRAME);
        RefreshSize();
        world_.Frame(dt);
        ++frames;
        bool last = (options_.frames > 0 && frames >= options_.frames) ||
                    (options_.keepGoing && !options_.keepGoing()) || world_.ExitRequested();
        if (last && !options_.screenshot.empty()) code = Capture();
        Present();
        if (last) break;
        // Escape asks for the pause. A capture run that ends only by itself (a bot or a
        // script, no --frames) is never held: nothing could end it.
        if (hold_.PauseAsked() && !(fixed && options_.frames == 0)) hold_.SetPaused(true);
        if (!fixed && options_.vsync && swapInterval_ == 0) {
            // No vsync to be had: hold the pace near a fast display's instead of spinning.
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            if (spent < 1.0 / 144) SDL_Delay(static_cast<Uint32>((1.0 / 144 - spent) * 1000));
        }
    }
    if (quit_ && !options_.screenshot.empty() && code == 0) {
        std::fprintf(stderr, "eradash: the window was closed before the screenshot was taken\n");
        code = 1;
    }
    if (options_.stats && frames > 0) {
        // The main thread's figures first: what follows waits for the render thread.
        double wall = static_cast<double>(SDL_GetPerformanceCounter() - started) / frequency;
        double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart,
               thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart,
               kernel = ThreadKernelSoFar().seconds - kernelStart.seconds;
        const long faults = ThreadKernelSoFar().faults - kernelStart.faults;
        renderCpu(renderEnd, renderKernelEnd);
        const ThreadedRenderBackend::Drawn drawn = threaded_->DrawnSoFar();
        const double render = renderEnd - renderStart,
                     renderKernel = renderKernelEnd.seconds - renderKernelStart.seconds;
        double n = static_cast<double>(frames);
        // Every frame counted was drawn once (the still frames of the pause too).
        const double drawnFrames =
            std::max<double>(static_cast<double>(drawn.frames - drawnStart.frames), 1);
        std::fprintf(stderr,
                     "eradash: %llu frames in %.1f s: %.1f frames per second, %.2f ms CPU per "
                     "frame (all threads; "
                     "main thread %.2f ms, %.0f%% of it in the kernel, %.2f page faults; "
                     "render thread %.2f ms, %.0f%% of it in the kernel), "
                     "%.1f draw calls and "
                     "%.0f vertices per frame, %dx%d pixels\n",
                     static_cast<unsigned long long>(frames), wall, n / wall, cpu * 1000 / n,
                     thread * 1000 / n, thread > 0 ? 100 * kernel / thread : 0.0,
                     static_cast<double>(faults) / n, render * 1000 / n,
                     render > 0 ? 100 * renderKernel / render : 0.0,
                     static_cast<double>(drawn.drawCalls - drawnStart.drawCalls) / drawnFrames,
                     static_cast<double>(drawn.vertices - drawnStart.vertices) / drawnFrames,
                     drawable_.x, drawable_.y);
    }
    world_.RaiseQuit();
    Close();
    if (code != 0) return code;
    return world_.ExitRequested() ? world_.ExitCode() : 0;
}

}  // namespace

int RunDesktop(World& world, const DesktopOptions& options) {
    Desktop desktop(world, options);
    return desktop.Run();
}

// Reads text such as 1280x720 and leaves size untouched on failure.
bool ParseWindowSize(const std::string& text, glm::ivec2& size) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion is there to catch leftovers: 1280x720 gives 3, 1280x720p gives 4 and
    // 1280 alone gives 1, so only the first passes.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    // Both sides may be 64 to 16384, limits included, which also rules out zero and negative
    // numbers.
    if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
    size = {w, h};
    return true;
}

}  // namespace eng
