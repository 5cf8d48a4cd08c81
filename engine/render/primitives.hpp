// Procedural meshes of the primitives: positions, normals and texture coordinates on
// the CPU, built once per primitive and shared by every renderer that uses it.
// Every primitive fills the unit cube centred on its origin, so a transform's scale is
// its size in world units:
//   Box       1 x 1 x 1
//   Sphere    diameter 1
//   Cylinder  diameter 1, height 1 along y
//   Capsule   diameter 1, height 1 along y, its ends rounded over the top and bottom quarter
//   Cone      base diameter 1 at y = -0.5, apex at y = +0.5
//   Plane     1 x 1 in x/z at y = 0, facing up
//   Quad      1 x 1 in x/y at z = 0, facing -z (towards a camera looking along +z)
#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/render/render.hpp"

namespace eng {

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<uint16_t> indices;  // triangles, counter-clockwise seen from outside
    glm::vec3 boundsMin{0}, boundsMax{0};
};

constexpr int PRIMITIVE_COUNT = 7;

// The round primitives (sphere, cylinder, capsule, cone) also come coarser, for objects
// that are small on screen: detail 0 is the full mesh, each level after it has fewer
// segments around the y axis (a sphere has half as many rings as segments, a capsule's
// ends a quarter). Every level fills the same unit cube. Other primitives have one mesh.
constexpr int DETAIL_LEVELS = 4;
constexpr std::array<int, DETAIL_LEVELS> ROUND_SEGMENTS = {24, 16, 12, 8};
// How far a coarser outline may stray from the true one before the picture shows it.
constexpr float MAX_OUTLINE_ERROR_PIXELS = 0.5f;

bool IsRound(Primitive p);
// The coarsest detail level whose outline stays within MAX_OUTLINE_ERROR_PIXELS of the
// true circle, for a round outline of this radius on screen.
int DetailForRadius(float pixels);

// The shared mesh of a primitive at a detail level (built on first use). Detail beyond
// the last level is the last level; primitives that are not round ignore it.
const MeshData& PrimitiveMesh(Primitive p, int detail = 0);
MeshData BuildPrimitive(Primitive p, int detail = 0);

}  // namespace eng
