// World-space shapes of the colliders and their overlap tests.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics.hpp"

namespace eng {

namespace {

// The object's local-to-world transform as a linear part and a translation: cheaper to
// build than the 4x4 matrix, and the pass builds one per collider per step.
struct Affine {
    glm::mat3 linear;
    glm::vec3 translation;
    glm::vec3 Apply(const glm::vec3& p) const { return linear * p + translation; }
};

Affine WorldAffine(const Transform& t) {
    Affine a;
    a.linear = glm::mat3_cast(t.LocalRotation());
    const glm::vec3& s = t.LocalScale();
    a.linear[0] *= s.x;
    a.linear[1] *= s.y;
    a.linear[2] *= s.z;
    a.translation = t.LocalPosition();
    if (const Transform* p = t.Parent()) {
        Affine pa = WorldAffine(*p);
        a.translation = pa.Apply(a.translation);
        a.linear = pa.linear * a.linear;
    }
    return a;
}

// A box after its object's transform: centre and three half-edge vectors (not
// necessarily orthogonal when a parent's scale is non-uniform).
struct WorldBox {
    glm::vec3 center;
    glm::vec3 edge[3];
};

WorldBox BoxOf(const BoxCollider& b) {
    Affine m = WorldAffine(b.GetTransform());
    WorldBox w;
    w.center = m.Apply(b.center);
    for (int i = 0; i < 3; ++i) w.edge[i] = m.linear[i] * (std::fabs(b.size[i]) * 0.5f);
    return w;
}

float Radius(const WorldBox& b, const glm::vec3& axis) {
    return std::fabs(glm::dot(b.edge[0], axis)) + std::fabs(glm::dot(b.edge[1], axis)) +
           std::fabs(glm::dot(b.edge[2], axis));
}

// Separating axes: any direction along which the projections do not meet proves the
// boxes apart; the face normals of both and the cross products of their edges are
// enough to find one when there is one.
bool BoxesOverlap(const WorldBox& a, const WorldBox& b) {
    const glm::vec3 d = b.center - a.center;
    auto separates = [&](const glm::vec3& axis) {
        if (glm::dot(axis, axis) < 1e-18f) return false;  // parallel edges: no axis
        return std::fabs(glm::dot(d, axis)) > Radius(a, axis) + Radius(b, axis);
    };
    for (const WorldBox* box : {&a, &b})
        for (int i = 0; i < 3; ++i)
            if (separates(glm::cross(box->edge[(i + 1) % 3], box->edge[(i + 2) % 3]))) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(glm::cross(a.edge[i], b.edge[j]))) return false;
    return true;
}

// Closest point of the box to `p`, treating the edges as orthogonal (they are, unless a
// rotated child sits under a non-uniformly scaled parent).
bool SphereBoxOverlap(const glm::vec3& c, float r, const WorldBox& b) {
    glm::vec3 closest = b.center;
    const glm::vec3 d = c - b.center;
    for (const glm::vec3& e : b.edge) {
        float len = glm::length(e);
        if (len < 1e-12f) continue;
        glm::vec3 u = e / len;
        closest += u * std::clamp(glm::dot(d, u), -len, len);
    }
    glm::vec3 gap = c - closest;
    return glm::dot(gap, gap) <= r * r;
}

}  // namespace

bool Bounds::Intersects(const Bounds& o) const {
    glm::vec3 a0 = Min(), a1 = Max(), b0 = o.Min(), b1 = o.Max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z &&
           a1.z >= b0.z;
}

bool Bounds::Contains(const glm::vec3& p) const {
    glm::vec3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Collider::Overlaps(const Collider& other) const {
    // Spheres know how to test themselves against anything.
    if (auto* s = dynamic_cast<const SphereCollider*>(&other)) return s->Overlaps(*this);
    return WorldBounds().Intersects(other.WorldBounds());
}

namespace {
// A bound on |L v| for every unit v: the Frobenius norm of the linear part.
float LinearReach(const Transform& t) {
    const glm::mat3 l = WorldAffine(t).linear;
    return std::sqrt(glm::dot(l[0], l[0]) + glm::dot(l[1], l[1]) + glm::dot(l[2], l[2]));
}
}  // namespace

Bounds BoxCollider::WorldBounds() const {
    Bounds b;
    if (CachedBounds(b) && SameShape(center, size)) return b;
    WorldBox w = BoxOf(*this);
    b.center = w.center;
    b.extents = glm::abs(w.edge[0]) + glm::abs(w.edge[1]) + glm::abs(w.edge[2]);
    NoteShape(center, size);
    CacheBounds(b);
    return b;
}

float BoxCollider::Reach() const {
    return LinearReach(GetTransform()) * (glm::length(center) + 0.5f * glm::length(glm::abs(size)));
}

bool BoxCollider::Overlaps(const Collider& other) const {
    if (auto* box = dynamic_cast<const BoxCollider*>(&other))
        return BoxesOverlap(BoxOf(*this), BoxOf(*box));
    return Collider::Overlaps(other);
}

glm::vec3 SphereCollider::WorldCenter() const { return WorldAffine(GetTransform()).Apply(center); }

float SphereCollider::WorldRadius() const {
    glm::vec3 s = glm::abs(GetTransform().LossyScale());
    return std::fabs(radius) * std::max({s.x, s.y, s.z});
}

Bounds SphereCollider::WorldBounds() const {
    Bounds b;
    if (CachedBounds(b) && SameShape(center, glm::vec3(radius))) return b;
    b.center = WorldCenter();
    b.extents = glm::vec3(WorldRadius());
    NoteShape(center, glm::vec3(radius));
    CacheBounds(b);
    return b;
}

float SphereCollider::Reach() const {
    return LinearReach(GetTransform()) * glm::length(center) + WorldRadius();
}

bool SphereCollider::Overlaps(const Collider& other) const {
    const glm::vec3 c = WorldCenter();
    const float r = WorldRadius();
    if (auto* s = dynamic_cast<const SphereCollider*>(&other)) {
        glm::vec3 d = c - s->WorldCenter();
        float rr = r + s->WorldRadius();
        return glm::dot(d, d) <= rr * rr;
    }
    if (auto* box = dynamic_cast<const BoxCollider*>(&other))
        return SphereBoxOverlap(c, r, BoxOf(*box));
    return WorldBounds().Intersects(other.WorldBounds());
}

// --- registration -------------------------------------------------------------------

void Collider::OnEnable() { GetWorld().Get<Physics>().Register(this); }

void Collider::OnDisable() {
    if (Physics* p = GetWorld().Find<Physics>()) p->Unregister(this);
}

void RigidBody::OnEnable() { GetWorld().Get<Physics>().RegisterBody(this); }

void RigidBody::OnDisable() {
    if (Physics* p = GetWorld().Find<Physics>()) p->UnregisterBody(this);
}

}  // namespace eng
