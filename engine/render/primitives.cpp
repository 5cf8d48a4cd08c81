#include "engine/render/primitives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace eng {

namespace {

struct Builder {
    int segments = ROUND_SEGMENTS[0];  // around the y axis; a sphere has half as many rings
    MeshData m;
    uint16_t Vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        m.positions.push_back(p);
        m.normals.push_back(glm::normalize(n));
        m.uvs.push_back(uv);
        return static_cast<uint16_t>(m.positions.size() - 1);
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {  // a b c d counter-clockwise
        Tri(a, b, c);
        Tri(a, c, d);
    }
    float Angle(int s) const {
        return glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
    }
    MeshData Done() {
        m.boundsMin = m.boundsMax = m.positions.empty() ? glm::vec3(0) : m.positions[0];
        for (auto& p : m.positions) {
            m.boundsMin = glm::min(m.boundsMin, p);
            m.boundsMax = glm::max(m.boundsMax, p);
        }
        return std::move(m);
    }
};

// A flat face spanned by `u` and `v` around `centre`; its normal is u x v.
void Face(Builder& b, glm::vec3 centre, glm::vec3 u, glm::vec3 v) {
    glm::vec3 n = glm::cross(u, v);
    uint16_t i0 = b.Vertex(centre - u - v, n, {0, 0});
    uint16_t i1 = b.Vertex(centre + u - v, n, {1, 0});
    uint16_t i2 = b.Vertex(centre + u + v, n, {1, 1});
    uint16_t i3 = b.Vertex(centre - u + v, n, {0, 1});
    b.Quad(i0, i1, i2, i3);
}

MeshData Box() {
    Builder b;
    const float h = 0.5f;
    Face(b, {h, 0, 0}, {0, 0, -h}, {0, h, 0});
    Face(b, {-h, 0, 0}, {0, 0, h}, {0, h, 0});
    Face(b, {0, h, 0}, {h, 0, 0}, {0, 0, -h});
    Face(b, {0, -h, 0}, {h, 0, 0}, {0, 0, h});
    Face(b, {0, 0, h}, {h, 0, 0}, {0, h, 0});
    Face(b, {0, 0, -h}, {-h, 0, 0}, {0, h, 0});
    return b.Done();
}

glm::vec3 Around(float angle, float radius, float y) {
    return {radius * std::cos(angle), y, -radius * std::sin(angle)};
}

// A band of latitude rings from `fromLat` to `toLat` (radians, -pi/2 south pole) of an
// ellipsoid with radius r around y and `ry` along y, centred at (0, yOffset, 0).
void SphereBand(Builder& b, float r, float ry, float yOffset, float fromLat, float toLat, int rings,
                float vFrom, float vTo) {
    uint16_t start = static_cast<uint16_t>(b.m.positions.size());
    const int segments = b.segments;
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rings);
        float lat = fromLat + (toLat - fromLat) * t;
        for (int s = 0; s <= segments; ++s) {
            float a = b.Angle(s);
            float ring = std::cos(lat);
            if (std::fabs(ring) < 1e-5f) ring = 0;  // a pole is one point, not a tiny ring
            glm::vec3 unit = Around(a, ring, std::sin(lat));
            glm::vec3 p(unit.x * r, unit.y * ry + yOffset, unit.z * r);
            // The normal of a stretched sphere divides by the stretch.
            glm::vec3 n(unit.x / r, unit.y / ry, unit.z / r);
            b.Vertex(
                p, n,
                {static_cast<float>(s) / static_cast<float>(segments), vFrom + (vTo - vFrom) * t});
        }
    }
    const int row = segments + 1;
    for (int i = 0; i < rings; ++i)
        for (int s = 0; s < segments; ++s) {
            auto at = [&](int ii, int ss) { return static_cast<uint16_t>(start + ii * row + ss); };
            b.Quad(at(i, s), at(i, s + 1), at(i + 1, s + 1), at(i + 1, s));
        }
}

MeshData Sphere(int segments) {
    Builder b{segments, {}};
    SphereBand(b, 0.5f, 0.5f, 0, -glm::half_pi<float>(), glm::half_pi<float>(), segments / 2, 0, 1);
    return b.Done();
}

// The side wall between two heights; normals slope with the wall (for a cone).
void Wall(Builder& b, float rBottom, float yBottom, float rTop, float yTop) {
    uint16_t start = static_cast<uint16_t>(b.m.positions.size());
    float slope = (rBottom - rTop) / (yTop - yBottom);
    for (int s = 0; s <= b.segments; ++s) {
        float a = b.Angle(s);
        glm::vec3 n = Around(a, 1, slope);
        float u = static_cast<float>(s) / static_cast<float>(b.segments);
        b.Vertex(Around(a, rBottom, yBottom), n, {u, 0});
        b.Vertex(Around(a, rTop, yTop), n, {u, 1});
    }
    for (int s = 0; s < b.segments; ++s) {
        auto i = static_cast<uint16_t>(start + 2 * s);
        b.Quad(i, static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 3),
               static_cast<uint16_t>(i + 1));
    }
}

void Cap(Builder& b, float r, float y, bool up) {
    glm::vec3 n(0, up ? 1 : -1, 0);
    uint16_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    uint16_t first = static_cast<uint16_t>(b.m.positions.size());
    for (int s = 0; s <= b.segments; ++s) {
        glm::vec3 p = Around(b.Angle(s), r, y);
        b.Vertex(p, n, {0.5f + p.x, 0.5f - p.z});
    }
    for (int s = 0; s < b.segments; ++s) {
        auto i = static_cast<uint16_t>(first + s);
        if (up)
            b.Tri(centre, i, static_cast<uint16_t>(i + 1));
        else
            b.Tri(centre, static_cast<uint16_t>(i + 1), i);
    }
}

MeshData Cylinder(int segments) {
    Builder b{segments, {}};
    Wall(b, 0.5f, -0.5f, 0.5f, 0.5f);
    Cap(b, 0.5f, 0.5f, true);
    Cap(b, 0.5f, -0.5f, false);
    return b.Done();
}

MeshData Capsule(int segments) {
    Builder b{segments, {}};
    SphereBand(b, 0.5f, 0.25f, 0.25f, 0, glm::half_pi<float>(), segments / 4, 0.75f, 1);
    Wall(b, 0.5f, -0.25f, 0.5f, 0.25f);
    SphereBand(b, 0.5f, 0.25f, -0.25f, -glm::half_pi<float>(), 0, segments / 4, 0, 0.25f);
    return b.Done();
}

MeshData Cone(int segments) {
    Builder b{segments, {}};
    // The apex is one ring of vertices so each slice keeps its own normal.
    Wall(b, 0.5f, -0.5f, 0, 0.5f);
    Cap(b, 0.5f, -0.5f, false);
    return b.Done();
}

MeshData Plane() {
    Builder b;
    Face(b, {0, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.5f});
    return b.Done();
}

MeshData Quad() {
    Builder b;
    Face(b, {0, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0});
    // Texture coordinates read left to right as the camera sees the quad.
    for (auto& uv : b.m.uvs) uv.x = 1 - uv.x;
    return b.Done();
}

}  // namespace

MeshData BuildPrimitive(Primitive p, int detail) {
    const int segments =
        ROUND_SEGMENTS[static_cast<size_t>(std::clamp(detail, 0, DETAIL_LEVELS - 1))];
    switch (p) {
        case Primitive::Box:
            return Box();
        case Primitive::Sphere:
            return Sphere(segments);
        case Primitive::Cylinder:
            return Cylinder(segments);
        case Primitive::Capsule:
            return Capsule(segments);
        case Primitive::Cone:
            return Cone(segments);
        case Primitive::Plane:
            return Plane();
        case Primitive::Quad:
            return Quad();
    }
    return Box();
}

const MeshData& PrimitiveMesh(Primitive p, int detail) {
    static std::array<std::array<MeshData, DETAIL_LEVELS>, PRIMITIVE_COUNT> meshes;
    static std::array<std::array<bool, DETAIL_LEVELS>, PRIMITIVE_COUNT> built{};
    auto i = static_cast<size_t>(p);
    if (i >= meshes.size()) i = 0;
    auto d = static_cast<size_t>(
        IsRound(static_cast<Primitive>(i)) ? std::clamp(detail, 0, DETAIL_LEVELS - 1) : 0);
    if (!built[i][d]) {
        meshes[i][d] = BuildPrimitive(static_cast<Primitive>(i), static_cast<int>(d));
        built[i][d] = true;
    }
    return meshes[i][d];
}

bool IsRound(Primitive p) {
    return p == Primitive::Sphere || p == Primitive::Cylinder || p == Primitive::Capsule ||
           p == Primitive::Cone;
}

int DetailForRadius(float pixels) {
    // A circle of radius R drawn with N segments strays from the true one by at most
    // R (1 - cos(pi / N)), midway along each segment.
    for (int d = DETAIL_LEVELS - 1; d > 0; --d) {
        float n = static_cast<float>(ROUND_SEGMENTS[static_cast<size_t>(d)]);
        if (pixels * (1 - std::cos(glm::pi<float>() / n)) <= MAX_OUTLINE_ERROR_PIXELS) return d;
    }
    return 0;
}

}  // namespace eng
