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

// The shared mesh of a primitive (built on first use).
const MeshData& PrimitiveMesh(Primitive p);
MeshData BuildPrimitive(Primitive p);

}  // namespace eng
