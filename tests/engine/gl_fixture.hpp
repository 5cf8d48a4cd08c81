// A real GLES 3 context for tests (under the DISPLAY given, or a private Xvfb server;
// skipped where neither is available) and an offscreen target to draw into and read.
#pragma once
#ifdef ERADASH_HAS_DESKTOP
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.hpp"
#include "engine/loop/world.hpp"
#include "engine/render/gl/gl_backend.hpp"
#include "engine/render/render.hpp"
#include "tests/engine/missing_tool.hpp"
#include "tests/engine/private_display.hpp"

namespace eng::test {

class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!display_.Start(why)) ERADASH_MISSING_TOOL(why, ERADASH_INSTALL_XVFB);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            ERADASH_MISSING_TOOL(std::string("no video: ") + SDL_GetError(), ERADASH_INSTALL_XVFB);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window_ = SDL_CreateWindow("test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    PrivateDisplay display_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// An offscreen colour and depth target, so a test sees exactly what was drawn.
class Target {
public:
    Target(int w, int h) : w_(w), h_(h) {
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteRenderbuffers(1, &depth_);
    }
    bool Complete() const {
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Installs a GL backend drawing into this target in the world; returns it.
    eng::gl::GlRenderBackend* Install(eng::World& world, const std::string& font) {
        world.Get<eng::Input>().SetScreenSize({w_, h_});
        auto backend = std::make_unique<eng::gl::GlRenderBackend>(font);
        backend->SetViewport({w_, h_});
        auto* raw = backend.get();
        world.Get<eng::Renderer>().SetBackend(std::move(backend));
        return raw;
    }
    // Pixel at x, y with y up from the bottom row, as the UI counts.
    static const uint8_t* At(const std::vector<uint8_t>& px, int w, int h, int x, int yUp) {
        return &px[(static_cast<size_t>(h - 1 - yUp) * static_cast<size_t>(w) +
                    static_cast<size_t>(x)) *
                   4];
    }

private:
    int w_, h_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};

}  // namespace eng::test

#endif
