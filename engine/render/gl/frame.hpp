// What the backend gathers for one frame: the camera's matrices, the light, and the
// renderers sorted into batches. Shared by the scene and the UI passes.
#pragma once
#include <array>
#include <vector>

#include "engine/render/gl/gl_backend.hpp"

namespace eng::gl {

struct GlRenderBackend::Frame {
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

    void Clear() {
        for (auto& program : opaque)
            for (auto& list : program) list.clear();
        transparent.clear();
        casters.clear();
        floors.clear();
        opaqueDraws.clear();
        transparentDraws.clear();
    }
};

}  // namespace eng::gl
