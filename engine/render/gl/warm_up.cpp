#include "engine/render/gl/gl_backend.hpp"

namespace eng::gl {

void GlRenderBackend::WarmUp(World& world) {
    GLint drawnTo = 0;  // the screen's framebuffer, or a caller's own target
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawnTo);
    // Colour and depth as the screen has them: a driver keys its pipelines on the formats
    // drawn to. One pixel: the draws' setting up is the point, not their pixels.
    GLuint target = 0, color = 0, depth = 0;
    glGenFramebuffers(1, &target);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    auto restore = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawnTo));
        glDeleteFramebuffers(1, &target);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
    };
    // The last frame's figures stay those of a frame that was shown.
    const int drawCalls = drawCalls_;
    const int64_t vertices = vertices_;
    try {
        Render(world);
    } catch (...) {
        restore();
        throw;
    }
    drawCalls_ = drawCalls;
    vertices_ = vertices;
    restore();
}

}  // namespace eng::gl
