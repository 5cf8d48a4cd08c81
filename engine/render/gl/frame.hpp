// What the backend gathers for one frame: the camera's matrices, the light, the renderers
// sorted into batches, the shadows, the particles and the UI's vertices. Collect writes it
// from the world; Draw reads it and nothing else.
#pragma once
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/gl/gl_backend.hpp"

namespace eng::gl {

// World-space bounds of a mesh's box under a transform: the box's centre moved, and on
// each world axis as far as the transformed half extents reach along it (the same box
// as the eight corners' bounds, for a third of the work).
inline void WorldBounds(const glm::mat4& m, glm::vec3 lo, glm::vec3 hi, glm::vec3& outMin,
                        glm::vec3& outMax) {
    const glm::vec3 centre = glm::vec3(m * glm::vec4((lo + hi) * 0.5f, 1));
    const glm::vec3 half = (hi - lo) * 0.5f;
    const glm::vec3 reach = glm::abs(glm::vec3(m[0])) * half.x +
                            glm::abs(glm::vec3(m[1])) * half.y + glm::abs(glm::vec3(m[2])) * half.z;
    outMin = centre - reach;
    outMax = centre + reach;
}

inline bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct GlRenderBackend::Frame {
    glm::ivec2 viewport{1, 1};
    glm::vec4 clearColor{0.08f, 0.08f, 0.1f, 1};
    bool hasCamera = false;
    glm::mat4 view{1}, projection{1}, viewProjection{1};
    glm::vec3 cameraPosition{0}, cameraForward{0, 0, 1}, cameraRight{1, 0, 0}, cameraUp{0, 1, 0};
    float nearClip = 0.1f;
    glm::vec3 lightDirection{0.3f, -1, 0.5f}, lightColor{1}, ambient{0.5f};
    glm::vec3 fogColor{1}, skyTop{0.45f, 0.7f, 1}, skyBottom{0.95f, 0.85f, 0.75f};
    glm::vec2 fog{40, 160};
    std::array<glm::vec4, 6> planes{};

    struct Item {
        float depth;
        int mesh;
        Instance instance;
    };
    // Opaque: by program (lit, unlit, dissolve), then by primitive.
    std::array<std::array<std::vector<Item>, MESH_COUNT>, 3> opaque;
    std::vector<Item> transparent;
    struct Box {
        glm::vec3 min, max;
    };
    std::vector<Box> casters, floors;
    // The floors by slice of the track: slice s lists sliceFloors[sliceStart[s] ..
    // sliceStart[s + 1]), indices into floors.
    std::vector<size_t> sliceStart, sliceFill, sliceFloors;
    struct Draw {
        Program program;
        int mesh;
        size_t first, count;
    };
    std::vector<Draw> opaqueDraws, transparentDraws;
    // One upload for every mesh instance of the frame; the draws index into it.
    std::vector<Instance> instances;
    std::vector<Sprite> shadows, alphaParticles, additiveParticles;
    std::vector<UiVertex> ui;

    void Clear() {
        for (auto& program : opaque)
            for (auto& list : program) list.clear();
        transparent.clear();
        casters.clear();
        floors.clear();
        opaqueDraws.clear();
        transparentDraws.clear();
        instances.clear();
        shadows.clear();
        alphaParticles.clear();
        additiveParticles.clear();
        ui.clear();
    }
};

}  // namespace eng::gl
