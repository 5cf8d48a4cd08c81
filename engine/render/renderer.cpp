/*
 * Ties a replaceable backend to the world's Render phase; the hook captures this, so the
 * destructor removes it.
 */
#include "engine/render/render.hpp"

namespace eng {

Renderer::Renderer(World& world) : world_(world), backend_(std::make_unique<NullRenderBackend>()) {
    hook_ = world_.AddPhaseHook(Phase::Render, [this] {
        if (backend_) backend_->Render(world_);
    });
}

Renderer::~Renderer() { world_.RemovePhaseHook(hook_); }

}  // namespace eng
