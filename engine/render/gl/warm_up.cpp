#include "engine/render/gl/gl_backend.hpp"

namespace eng::gl {

void GlRenderBackend::WarmUp(World& world) {
    EndWarmUp();
    while (!WarmUpSome(world, [] { return true; })) {
    }
}

bool GlRenderBackend::WarmUpSome(World& world, const std::function<bool()>& more) {
    if (warmPart_ == 0) {
        // The renderers listed (a first list reads every one of them), a slice a call.
        if (ListSome(world, more)) warmPart_ = 1;
        return false;
    }
    if (warmPart_ == 1) {
        // The world read, alone: no GL call, nothing drawn yet.
        Collect(world);
        Publish();
        warmPart_ = 2;
        return false;
    }
    GLint drawnTo = 0;  // the screen's framebuffer, or a caller's own target
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawnTo);
    if (!warmTarget_) {
        // Colour and depth as the screen has them: a driver keys its pipelines on the
        // formats drawn to. One pixel: the draws' setting up is the point, not their pixels.
        glGenFramebuffers(1, &warmTarget_);
        glGenRenderbuffers(1, &warmColor_);
        glGenRenderbuffers(1, &warmDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, warmColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, warmDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, warmTarget_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  warmColor_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, warmDepth_);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, warmTarget_);
    }
    // The last frame's figures stay those of a frame that was shown.
    const int drawCalls = drawCalls_;
    const int64_t vertices = vertices_;
    const int part = warmPart_ - 2;
    try {
        DrawPart(part);
    } catch (...) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawnTo));
        EndWarmUp();
        throw;
    }
    drawCalls_ = drawCalls;
    vertices_ = vertices;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawnTo));
    if (part + 1 < DRAW_PARTS) {
        ++warmPart_;
        return false;
    }
    EndWarmUp();
    return true;
}

void GlRenderBackend::EndWarmUp() {
    warmPart_ = 0;
    if (!listedKept_) listingWorld_ = nullptr;  // a list begun is begun again
    if (!warmTarget_) return;
    glDeleteFramebuffers(1, &warmTarget_);
    glDeleteRenderbuffers(1, &warmColor_);
    glDeleteRenderbuffers(1, &warmDepth_);
    warmTarget_ = warmColor_ = warmDepth_ = 0;
}

}  // namespace eng::gl
