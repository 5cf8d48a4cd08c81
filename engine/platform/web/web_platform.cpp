#include "engine/platform/web/web_platform.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "engine/audio/audio.hpp"
#include "engine/audio/clip_schedule.hpp"
#include "engine/input/finger_numbers.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/pause.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/platform/sdl/openal_audio.hpp"
#include "engine/platform/web/web_haptics.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/gl/shader.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"

extern "C" {
EMSCRIPTEN_KEEPALIVE void eradash_web_page_hide(void* app);
EMSCRIPTEN_KEEPALIVE void eradash_web_start_audio(void* app);
EMSCRIPTEN_KEEPALIVE void eradash_web_page_show(void* app);
EMSCRIPTEN_KEEPALIVE double eradash_web_game_time(void* app);
}

namespace eng {

namespace {

constexpr double MAX_FRAME = 0.1;  // a stalled tab counts as this long, not as a giant step
// A step of the boot takes on more work until it has run this long.
constexpr double BOOT_SLICE_MS = 8;
constexpr int SOUND_STEP_MS = 20;   // between two sounds made ahead of use
constexpr int SOUND_IDLE_MS = 500;  // between looks for new ones once all are made
// A song takes far longer to make than a frame lasts on a phone: it is made in slices of
// a few milliseconds, each a task of its own, with the frames running in between. A slice
// stays well short of the 50 ms that counts as a long task on a CPU four times slower,
// even when the phone is busy with something else as well.
constexpr double SOUND_SLICE_MS = 4;
constexpr size_t SOUND_SLICE_WORK = 1024;  // samples between two looks at the clock

// clang-format off
EM_JS(int, eradash_is_touch_device, (), {
    try {
        var mq = function(q) { return !!(window.matchMedia && window.matchMedia(q).matches); };
        if (mq("(pointer: coarse)")) return 1;
        return (navigator.maxTouchPoints || 0) > 0 && !mq("(any-pointer: fine)") ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, eradash_page_flag, (const char* name, int def), {
    try {
        var v = new URLSearchParams(window.location.search).get(UTF8ToString(name));
        if (v === null || !/^-?[0-9]{1,9}$/.test(v)) return def;
        return parseInt(v, 10);
    } catch (e) {
        return def;
    }
});

EM_JS(char*, eradash_page_word, (const char* name), {
    try {
        var v = new URLSearchParams(window.location.search).get(UTF8ToString(name));
        if (v === null || !/^[a-z0-9_-]{1,32}$/.test(v)) return 0;
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, eradash_page_fail, (const char* message), {
    var m = UTF8ToString(message);
    if (Module["onGameError"]) Module["onGameError"](m);
});

EM_JS(void, eradash_page_ready, (), {
    if (Module["onGameReady"]) Module["onGameReady"]();
});

// The start-up's steps on the page's performance timeline, for its tests and for anyone
// looking at a profile.
EM_JS(void, eradash_page_measure, (const char* name, double startMs), {
    try {
        if (performance.measure) performance.measure(UTF8ToString(name), {start: startMs});
    } catch (e) {
    }
});

// Phones only let sound start from a tap that ends (touchend) or a click: a swipe is not
// enough, so every one of them tries again. Sound stops while the page is hidden.
EM_JS(void, eradash_install_page_hooks, (void* app), {
    var setAudio = function(running) {
        if (typeof AL === "undefined" || !AL.contexts) return;
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (!c || !c.audioCtx) continue;
            var ac = c.audioCtx;
            var p = null;
            if (running && ac.state !== "running" && ac.state !== "closed") p = ac.resume();
            if (!running && ac.state === "running") p = ac.suspend();
            if (p && p.catch) p.catch(function() {});
        }
    };
    Module["eradashSetAudio"] = setAudio;
    // Sound waits for the first tap; it is created then, inside the tap, so it starts at once.
    var waiting = true;
    // For the page and its tests: "running", "suspended" (sound waits for a tap, or the
    // page is hidden), or "none" without sound.
    Module["eradashAudioState"] = function() {
        if (waiting) return "suspended";
        if (typeof AL === "undefined" || !AL.contexts) return "none";
        for (var id in AL.contexts)
            if (AL.contexts[id] && AL.contexts[id].audioCtx) return AL.contexts[id].audioCtx.state;
        return "none";
    };
    var unlock = function() {
        if (document.visibilityState === "hidden") return;
        if (waiting) {
            waiting = false;
            Module["_eradash_web_start_audio"](app);
        }
        setAudio(true);
    };
    ["touchend", "click", "keydown"].forEach(function(type) {
        document.addEventListener(type, unlock, {capture: true, passive: true});
    });
    window.addEventListener("pagehide", function() { Module["_eradash_web_page_hide"](app); });
    // A page kept for the back button comes back with pageshow; not every engine sends a
    // visibilitychange with it, and without one the game would stay stopped.
    window.addEventListener("pageshow", function(e) {
        if (e.persisted && document.visibilityState !== "hidden") Module["_eradash_web_page_show"](app);
    });
    // For the page and its tests: the game's clock (unscaled seconds since start).
    Module["eradashGameTime"] = function() { return Module["_eradash_web_game_time"](app); };
});

EM_JS(void, eradash_set_audio_running, (int running), {
    if (Module["eradashSetAudio"]) Module["eradashSetAudio"](!!running);
});
// clang-format on

std::optional<Key> MapCode(const char* code) {
    static const std::map<std::string, Key, std::less<>> CODES = {
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"KeyA", Key::A},
        {"KeyD", Key::D},
        {"KeyW", Key::W},
        {"KeyS", Key::S},
        {"Space", Key::Space},
        {"Enter", Key::Enter},
        {"NumpadEnter", Key::Enter},
        {"Escape", Key::Escape},
        {"KeyR", Key::R},
        {"KeyN", Key::N},
        {"KeyM", Key::M},
        {"KeyV", Key::V},
    };
    auto it = CODES.find(std::string_view(code));
    if (it == CODES.end()) return std::nullopt;
    return it->second;
}

// The DOM numbers buttons left, middle, right; the engine left, right, middle.
int MapButton(unsigned short b) {
    switch (b) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        default:
            return -1;
    }
}

class WebApp {
public:
    WebApp(World& world, const WebOptions& options)
        : world_(world), options_(options), input_(world.Get<Input>()), hold_(world) {}
    void Start(WebBoot boot);
    void Frame();
    void PageHide();
    void StartAudio();
    void PageShow() { SetAway(false); }
    double GameTime() const { return world_.time.unscaledTime; }

private:
    static void ContextStep(void* app);
    bool OpenContext();
    void EnableExtensions();
    static void BootStep(void* app);
    static void SoundStep(void* app);
    static void RendererStep(void* app);
    static void WarmStep(void* app);
    static void StartFrames(void* app);
    static void FirstStartsStep(void* app);
    static void DrawAheadAgain(void* app);
    void FinishOpenFrame();
    void AfterFrame();
    bool CreateRenderer();
    void InstallRenderer(std::unique_ptr<gl::GlRenderBackend> backend);
    void ShaderFailed(const gl::ShaderError& e);
    void RegisterCallbacks();
    void RefreshSize();
    void SetAway(bool away);
    void SetPaused(bool paused);
    void Held(bool changed);
    glm::vec2 ToPixels(long x, long y) const;
    int FingerFor(long id, bool create);

    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* user);
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* e, void* user);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* user);
    static EM_BOOL OnContextLost(int type, const void* reserved, void* user);
    static EM_BOOL OnContextRestored(int type, const void* reserved, void* user);

    World& world_;
    WebOptions options_;
    WebBoot boot_;
    Input& input_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    gl::GlRenderBackend* backend_ = nullptr;
    std::unique_ptr<gl::GlRenderBackend> building_;  // during start-up, until it is ready
    std::string sound_;      // the clip being made ahead of use, a slice at a time
    double soundStart_ = 0;  // when its first slice began
    glm::ivec2 pixels_{0};
    glm::dvec2 css_{1};
    double previousMs_ = 0;
    bool contextLost_ = false, readyTold_ = false, stopped_ = false;
    bool audioStarted_ = false;
    bool booted_ = false;       // the game's boot has run
    int warmStep_ = 0;          // the next of the steps that draw the scene once ahead
    size_t warmAt_ = 0;         // the renderers whose world matrices those steps have made
    bool running_ = false;      // start-up is over: the frames run
    bool firstBegun_ = false;   // the first frame has been begun ahead of the frame loop
    FingerNumbers fingers_;     // the platform's touch ids -> the engine's fingers
    unsigned buttonsHeld_ = 0;  // engine mouse buttons down on the canvas
    PauseControl hold_;         // the hidden page and the player's pause (Escape)
};

void Loop(void* app) { static_cast<WebApp*>(app)->Frame(); }

void WebApp::Start(WebBoot boot) {
    boot_ = std::move(boot);
    world_.Get<PlatformInfo>().name = "web";
    world_.haptics.SetBackend(std::make_unique<WebHaptics>());
    emscripten_async_call(ContextStep, this, 0);
}

void WebApp::ContextStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    double t0 = emscripten_get_now();
    if (app->OpenContext()) emscripten_async_call(BootStep, app, 0);
    eradash_page_measure("eradash-start-context", t0);
}

bool WebApp::OpenContext() {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_TRUE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    // The renderer needs nothing beyond WebGL 2; enabling every extension the browser has
    // costs a round trip to the GPU process each at start-up.
    attrs.enableExtensionsByDefault = EM_FALSE;
    // The canvas gets its size first: the context's drawing buffer is then made once, at
    // the size it is drawn at, instead of at the default size and again at once after.
    RefreshSize();
    context_ = emscripten_webgl_create_context(options_.canvas.c_str(), &attrs);
    if (context_ <= 0) {
        WebPage::Fail("This browser cannot show the game: WebGL 2 is not available.");
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    // The page makes the context ahead of the game with these same attributes, and the
    // browser hands the first one made to every later request: one made with others would
    // quietly be the game's.
    EmscriptenWebGLContextAttributes got;
    if (emscripten_webgl_get_context_attributes(context_, &got) == EMSCRIPTEN_RESULT_SUCCESS &&
        (got.alpha != attrs.alpha || got.depth != attrs.depth || got.stencil != attrs.stencil ||
         got.antialias != attrs.antialias || got.premultipliedAlpha != attrs.premultipliedAlpha ||
         got.preserveDrawingBuffer != attrs.preserveDrawingBuffer))
        Log::Warning(
            "The canvas' WebGL context was made with other attributes than the game asks for; "
            "the picture may differ.");
    EnableExtensions();
    // From now on: the context can be lost while the renderer is still being built.
    const char* canvas = options_.canvas.c_str();
    emscripten_set_webglcontextlost_callback(canvas, this, EM_TRUE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(canvas, this, EM_TRUE, OnContextRestored);
    return true;
}

void WebApp::EnableExtensions() {
    // Lets the renderer ask whether the driver has finished a shader instead of waiting.
    emscripten_webgl_enable_extension(context_, "KHR_parallel_shader_compile");
}

void WebApp::BootStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    double t0 = emscripten_get_now();
    auto more = [t0] { return emscripten_get_now() - t0 < BOOT_SLICE_MS; };
    std::optional<std::string> outcome;
    try {
        outcome = app->boot_ ? app->boot_(more) : std::string();
    } catch (const std::exception& e) {
        outcome = std::string("the boot failed: ") + e.what();
    }
    eradash_page_measure("eradash-start-boot", t0);
    if (!outcome) {
        emscripten_async_call(BootStep, app, 0);
        return;
    }
    app->boot_ = nullptr;
    if (!outcome->empty()) {
        WebPage::Fail("The game cannot start: " + *outcome);
        return;
    }
    app->booted_ = true;
    emscripten_async_call(RendererStep, app, 0);
}

void WebApp::RendererStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    // A lost context starts this again once restored; a second chain of steps (one from
    // the boot, one from a restored context) stops when the first has its renderer.
    if (app->contextLost_ || app->running_ || app->backend_) return;
    double t0 = emscripten_get_now();
    bool ready = false;
    try {
        if (!app->building_)
            app->building_ = std::make_unique<gl::GlRenderBackend>(
                app->options_.fontPath, gl::GlRenderBackend::StepByStep{});
        ready = app->building_->ContinueBuilding();
    } catch (const gl::ShaderError& e) {
        app->building_.reset();
        app->ShaderFailed(e);
        return;
    }
    eradash_page_measure("eradash-start-renderer", t0);
    if (!ready) {
        // Each step is a task of its own, and so is each look at whether the driver is done.
        emscripten_async_call(RendererStep, app, 0);
        return;
    }
    app->InstallRenderer(std::move(app->building_));
    app->warmStep_ = 0;
    emscripten_async_call(WarmStep, app, 0);
}

// Before the first frame, the scene as it stands is laid out, its renderers' world matrices
// worked out and the whole drawn once, each in tasks of its own, the drawing to a target
// nobody sees (a drawn canvas would be shown, and copied back to the page's thread where the
// browser composites without a GPU). What the renderer and the driver do only the first time
// (the lists of renderers, the first world matrices, the uniform tables, the pipelines a
// driver builds at a program's first draw) is then done before the frames start instead of
// inside the first one. Nothing of the game runs: a layout and a draw only read the scene,
// the matrices are kept only until what they come from changes, and the first frame lays
// the scene out and draws it again.
void WebApp::WarmStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    // A lost context drops the backend: the steps begin again with the next one.
    if (app->contextLost_ || app->running_ || !app->backend_) return;
    double t0 = emscripten_get_now();
    bool done = false, drawing = false;
    try {
        if (app->warmStep_ == 0) {
            app->world_.Get<UiSystem>().Layout();
            app->warmStep_ = 1;
            app->warmAt_ = 0;
        } else if (app->warmStep_ == 1) {
            // The first frame ends by storing the settings: the text is made once here, and
            // dropped, so that the code that makes it has run before (a browser compiles
            // each function of the game at its first call).
            (void)app->world_.prefs.Serialize();
            app->warmStep_ = 2;
        } else if (app->warmStep_ == 2) {
            size_t i = 0;
            bool sliceOver = false;
            for (MeshRenderer* r : app->world_.Listed<MeshRenderer>()) {
                if (i++ < app->warmAt_) continue;
                r->Owner().GetTransform().LocalToWorld();
                app->warmAt_ = i;
                if (i % 16 == 0 && emscripten_get_now() - t0 >= BOOT_SLICE_MS) {
                    sliceOver = true;
                    break;
                }
            }
            if (!sliceOver) app->warmStep_ = 3;
        } else {
            // A part a task: the renderers listed, 8 ms a step; the scene read; then the
            // draw's passes one by one.
            drawing = true;
            done = app->backend_->WarmUpSome(
                app->world_, [t0] { return emscripten_get_now() - t0 < BOOT_SLICE_MS; });
        }
    } catch (const std::exception& e) {
        // Only a head start: the first frame does the same work, and reports what fails.
        Log::Warning(std::string("drawing ahead of the first frame failed: ") + e.what());
        done = true;
    }
    eradash_page_measure(drawing ? "eradash-start-draw" : "eradash-start-warm", t0);
    emscripten_async_call(done ? StartFrames : WarmStep, app, 0);
}

void WebApp::StartFrames(void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->contextLost_ || app->running_ || !app->backend_) return;
    app->RegisterCallbacks();
    eradash_install_page_hooks(app);
    EmscriptenVisibilityChangeEvent visibility;
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
        visibility.hidden)
        app->SetAway(true);
    app->previousMs_ = emscripten_get_now();
    app->running_ = true;
    emscripten_async_call(FirstStartsStep, app, 0);
}

// The first frame begins in tasks of its own: its clock, input and scene steps, then the
// objects' OnStarts, as many to a task as fit in a slice; the first call of the frame loop
// then runs the rest of that frame. The hooks come in the order of a frame run at once, and
// nothing of the game runs in between: input that arrives meanwhile is queued for the next
// frame (as it is when it arrives during any frame), and a page hidden or a first tap in
// between finishes the frame before it is acted on.
void WebApp::FirstStartsStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->stopped_) return;
    double t0 = emscripten_get_now();
    bool done = true;
    try {
        // Begun once: a first tap or a hidden page between two of these steps finishes the
        // frame, and the frames then go on from the next one.
        if (!app->firstBegun_) {
            app->firstBegun_ = true;
            // A page hidden, or a context lost, before the frames: no frame runs until it is
            // back, as for any frame; the loop's first frame then runs in one piece.
            if (!app->hold_.Away() && !app->contextLost_) {
                double dt = std::clamp((t0 - app->previousMs_) / 1000.0, 0.0, MAX_FRAME);
                app->previousMs_ = t0;
                app->RefreshSize();
                app->world_.BeginFrame(static_cast<float>(dt));
            }
        }
        auto more = [t0] { return emscripten_get_now() - t0 < BOOT_SLICE_MS; };
        done = app->world_.StartSome(more);
    } catch (const std::exception& e) {
        Log::Error(std::string("frame failed: ") + e.what());
    }
    eradash_page_measure("eradash-start-objects", t0);
    if (!done) {
        emscripten_async_call(FirstStartsStep, app, 0);
        return;
    }
    emscripten_async_call(DrawAheadAgain, app, 0);
}

// The OnStarts make renderers and meshes of their own (the character's forms, the effects
// made ahead) and move things: the scene as they left it is drawn once more into the target
// nobody sees, so that the renderer's lists and matrices for it, and the first draw of what
// they made, are not paid for in the frame loop's first task. A draw only reads the scene.
void WebApp::DrawAheadAgain(void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->stopped_) return;
    bool done = true;
    if (app->world_.FrameOpen() && app->backend_ && !app->contextLost_) {
        // A part a task, as the first draw ahead.
        double t0 = emscripten_get_now();
        try {
            done = app->backend_->WarmUpSome(
                app->world_, [t0] { return emscripten_get_now() - t0 < BOOT_SLICE_MS; });
        } catch (const std::exception& e) {
            Log::Warning(std::string("drawing ahead of the first frame failed: ") + e.what());
        }
        eradash_page_measure("eradash-start-redraw", t0);
    } else if (app->backend_) {
        // A first tap or a hidden page finished the frame between two parts: what the
        // parts before read of the scene is no longer what it is.
        app->backend_->EndWarmUp();
    }
    if (!done) {
        emscripten_async_call(DrawAheadAgain, app, 0);
        return;
    }
    emscripten_set_main_loop_arg(Loop, app, 0, EM_FALSE);
}

void WebApp::FinishOpenFrame() {
    if (!world_.FrameOpen()) return;
    try {
        world_.FinishFrame();
    } catch (const std::exception& e) {
        Log::Error(std::string("frame failed: ") + e.what());
    }
    AfterFrame();
}

// The sounds are made between frames, a slice of a clip per task, while the player looks
// at the start screen: the soundtrack first, then the effects. Neither the first tap nor the
// first coin then waits for its samples. A scene loaded later brings its own; they are
// picked up on the next look.
void WebApp::SoundStep(void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->stopped_) return;
    std::shared_ptr<const AudioClip> next;
    if (!app->hold_.Away()) {
        auto& audio = app->world_.Get<Audio>();
        static const std::vector<VoiceState> NONE;
        const NullAudioBackend* silent = audio.Null();
        next =
            NextClipToSynthesise(app->world_.Get<AudioClipCache>(), silent ? silent->voices : NONE);
    }
    bool made = false;
    if (next) {
        double t0 = emscripten_get_now();
        if (next->name != app->sound_) {
            app->sound_ = next->name;
            app->soundStart_ = t0;
        }
        do {
            made = next->SynthesiseSome(SOUND_SLICE_WORK);
        } while (!made && emscripten_get_now() - t0 < SOUND_SLICE_MS);
        // One entry per clip, from its first slice to its last.
        if (made) eradash_page_measure(("eradash-sound " + next->name).c_str(), app->soundStart_);
    }
    emscripten_async_call(SoundStep, app, !next ? SOUND_IDLE_MS : made ? SOUND_STEP_MS : 0);
}

void WebApp::StartAudio() {
    if (audioStarted_) return;
    audioStarted_ = true;
    FinishOpenFrame();
    double t0 = emscripten_get_now();
    // Without sound the game plays on, silent. The backend picks up whatever is already
    // sounding (the soundtrack of the start screen) where it has got to.
    if (auto audio = CreateOpenAlBackend()) world_.Get<Audio>().SetBackend(std::move(audio));
    eradash_page_measure("eradash-start-audio", t0);
}

bool WebApp::CreateRenderer() {
    try {
        InstallRenderer(std::make_unique<gl::GlRenderBackend>(options_.fontPath));
        return true;
    } catch (const gl::ShaderError& e) {
        ShaderFailed(e);
        return false;
    }
}

void WebApp::InstallRenderer(std::unique_ptr<gl::GlRenderBackend> backend) {
    if (!backend->FontError().empty()) Log::Warning(backend->FontError() + "; text is not drawn");
    backend->SetViewport(pixels_);
    backend_ = backend.get();
    world_.Get<Renderer>().SetBackend(std::move(backend));
}

void WebApp::ShaderFailed(const gl::ShaderError& e) {
    Log::Error(e.what());
    WebPage::Fail("This browser cannot draw the game: a shader did not build.");
}

void WebApp::RegisterCallbacks() {
    const char* canvas = options_.canvas.c_str();
    // Touches and clicks belong to the canvas; keys to the whole page.
    emscripten_set_touchstart_callback(canvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(canvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(canvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, OnTouch);
    emscripten_set_mousedown_callback(canvas, this, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(canvas, this, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(canvas, this, EM_TRUE, OnMouse);
    emscripten_set_mouseleave_callback(canvas, this, EM_TRUE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnBlur);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, OnVisibility);
}

void WebApp::RefreshSize() {
    double w = 0, h = 0;
    emscripten_get_element_css_size(options_.canvas.c_str(), &w, &h);
    double ratio = std::min(emscripten_get_device_pixel_ratio(), options_.maxPixelRatio);
    if (!(ratio > 0)) ratio = 1;
    css_ = {std::max(w, 1.0), std::max(h, 1.0)};
    glm::ivec2 pixels(std::max(1L, std::lround(css_.x * ratio)),
                      std::max(1L, std::lround(css_.y * ratio)));
    if (pixels != pixels_) {
        emscripten_set_canvas_element_size(options_.canvas.c_str(), pixels.x, pixels.y);
        pixels_ = pixels;
    }
    input_.SetScreenSize(pixels_);
    if (backend_) backend_->SetViewport(pixels_);
}

glm::vec2 WebApp::ToPixels(long x, long y) const {
    // Events come in CSS pixels from the canvas' top-left; the game wants drawing-buffer
    // pixels from the bottom-left.
    double sx = pixels_.x / css_.x, sy = pixels_.y / css_.y;
    return {static_cast<float>(static_cast<double>(x) * sx),
            static_cast<float>(pixels_.y - static_cast<double>(y) * sy)};
}

int WebApp::FingerFor(long id, bool create) {
    return fingers_.For(static_cast<int64_t>(id), create);
}

void WebApp::SetAway(bool away) {
    if (away == hold_.Away()) return;
    Held(hold_.SetAway(away));
}

void WebApp::SetPaused(bool paused) { Held(hold_.SetPaused(paused)); }

// After a change of the hold: fingers and buttons start afresh, the sound follows, and the
// clock starts again from the moment the game does.
void WebApp::Held(bool changed) {
    if (hold_.Held()) {
        fingers_.Clear();
        buttonsHeld_ = 0;
    }
    if (changed) eradash_set_audio_running(hold_.Held() ? 0 : 1);
    previousMs_ = emscripten_get_now();
}

void WebApp::Frame() {
    if (stopped_) return;
    // The rest of a frame begun ahead (the first one): its clock and screen size are those
    // it began with.
    if (world_.FrameOpen()) {
        FinishOpenFrame();
        return;
    }
    double now = emscripten_get_now();
    if (hold_.Away() || contextLost_) {
        previousMs_ = now;
        return;
    }
    if (hold_.Paused()) {
        // The scene as it stood, under the pause overlay; no game code runs.
        previousMs_ = now;
        RefreshSize();
        if (backend_) hold_.DrawStill();
        return;
    }
    double dt = std::clamp((now - previousMs_) / 1000.0, 0.0, MAX_FRAME);
    previousMs_ = now;
    RefreshSize();
    try {
        world_.Frame(static_cast<float>(dt));
    } catch (const std::exception& e) {
        Log::Error(std::string("frame failed: ") + e.what());
    }
    AfterFrame();
}

void WebApp::AfterFrame() {
    if (hold_.PauseAsked()) SetPaused(true);
    if (!readyTold_) {
        readyTold_ = true;
        eradash_page_ready();
        emscripten_async_call(SoundStep, this, SOUND_STEP_MS);
    }
    if (world_.ExitRequested()) {
        stopped_ = true;
        emscripten_cancel_main_loop();
        world_.RaiseQuit();
        if (world_.ExitCode() != 0) WebPage::Fail(world_.ExitReason());
    }
}

void WebApp::PageHide() {
    FinishOpenFrame();
    SetAway(true);
    world_.RaiseQuit();
}

EM_BOOL WebApp::OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->hold_.Paused()) {
        // A finger going down resumes; the game hears nothing of it.
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) app->SetPaused(false);
        return EM_TRUE;
    }
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        glm::vec2 pos = app->ToPixels(t.targetX, t.targetY);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            app->input_.FingerDown(app->FingerFor(t.identifier, true), pos);
            continue;
        }
        int id = app->FingerFor(t.identifier, false);
        if (id < 0) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
            app->input_.FingerMove(id, pos);
        } else {
            app->input_.FingerUp(id, pos, type == EMSCRIPTEN_EVENT_TOUCHCANCEL);
            app->fingers_.Release(t.identifier);
        }
    }
    // No scrolling, zooming or emulated mouse events from a finger on the game.
    return EM_TRUE;
}

EM_BOOL WebApp::OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* app = static_cast<WebApp*>(user);
    if (app->hold_.Paused()) {
        if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;
        // Any key resumes, and goes no further.
        if (type == EMSCRIPTEN_EVENT_KEYDOWN && !e->repeat) app->SetPaused(false);
        return EM_TRUE;
    }
    auto key = MapCode(e->code);
    if (!key) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        // Browser shortcuts (reload, zoom, tabs) stay the browser's.
        if (e->ctrlKey || e->metaKey || e->altKey) return EM_FALSE;
        if (!e->repeat) app->input_.KeyDown(*key);
    } else {
        app->input_.KeyUp(*key);
    }
    // The game's keys (arrows and space among them) never scroll the page.
    return EM_TRUE;
}

EM_BOOL WebApp::OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* app = static_cast<WebApp*>(user);
    glm::vec2 pos = app->ToPixels(e->targetX, e->targetY);
    int b = MapButton(e->button);
    if (app->hold_.Paused()) {
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && b >= 0) {
            app->SetPaused(false);
            return EM_TRUE;
        }
        return EM_FALSE;
    }
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (b < 0) return EM_FALSE;
            app->buttonsHeld_ |= 1u << b;
            app->input_.MouseDown(b, pos);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (b < 0 || !(app->buttonsHeld_ & (1u << b))) return EM_FALSE;
            app->buttonsHeld_ &= ~(1u << b);
            app->input_.MouseUp(b, pos);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSELEAVE:
            // A button released outside the canvas would otherwise stay held.
            for (int held = 0; held < 3; ++held)
                if (app->buttonsHeld_ & (1u << held)) app->input_.MouseUp(held, pos);
            app->buttonsHeld_ = 0;
            return EM_FALSE;
        default:
            app->input_.MouseMove(pos);
            return EM_FALSE;
    }
}

EM_BOOL WebApp::OnBlur(int, const EmscriptenFocusEvent*, void* user) {
    auto* app = static_cast<WebApp*>(user);
    app->input_.ReleaseAll();
    app->fingers_.Clear();
    app->buttonsHeld_ = 0;
    return EM_FALSE;
}

EM_BOOL WebApp::OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    static_cast<WebApp*>(user)->SetAway(e->hidden != 0);
    return EM_FALSE;
}

EM_BOOL WebApp::OnContextLost(int, const void*, void* user) {
    auto* app = static_cast<WebApp*>(user);
    app->contextLost_ = true;
    // The GPU objects are gone with the context; the game's state is untouched and waits.
    app->building_.reset();
    if (app->backend_) {
        app->world_.Get<Renderer>().SetBackend(std::make_unique<NullRenderBackend>());
        app->backend_ = nullptr;
    }
    Log::Warning("The graphics context was lost; the game waits until the browser restores it.");
    return EM_TRUE;  // asks the browser to restore it
}

EM_BOOL WebApp::OnContextRestored(int, const void*, void* user) {
    auto* app = static_cast<WebApp*>(user);
    emscripten_webgl_make_context_current(app->context_);
    app->EnableExtensions();  // a restored context has none
    if (!app->running_) {
        // Still starting: the renderer's steps begin again on the new context (the boot
        // starts them itself if it has not finished yet).
        app->contextLost_ = false;
        if (app->booted_) emscripten_async_call(RendererStep, app, 0);
        return EM_FALSE;
    }
    if (app->CreateRenderer()) {
        app->contextLost_ = false;
        Log::Info("The graphics context is back.");
    }
    app->previousMs_ = emscripten_get_now();
    return EM_FALSE;
}

}  // namespace

void StartWeb(World& world, const WebOptions& options, WebBoot boot) {
    // Lives as long as the page: the browser calls into it until the tab closes.
    auto* app = new WebApp(world, options);
    app->Start(std::move(boot));
}

namespace WebPage {
bool IsTouchDevice() { return eradash_is_touch_device() != 0; }
int Flag(const char* name, int def) { return eradash_page_flag(name, def); }
std::string Word(const char* name) {
    char* p = eradash_page_word(name);
    std::string word = p ? p : "";
    std::free(p);
    return word;
}
void Fail(const std::string& message) {
    Log::Error(message);
    eradash_page_fail(message.c_str());
}
}  // namespace WebPage

}  // namespace eng

extern "C" void eradash_web_page_hide(void* app) { static_cast<eng::WebApp*>(app)->PageHide(); }
extern "C" void eradash_web_start_audio(void* app) { static_cast<eng::WebApp*>(app)->StartAudio(); }
extern "C" void eradash_web_page_show(void* app) { static_cast<eng::WebApp*>(app)->PageShow(); }
extern "C" double eradash_web_game_time(void* app) {
    return static_cast<eng::WebApp*>(app)->GameTime();
}
