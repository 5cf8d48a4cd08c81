// Physics: box and sphere colliders with world-space bounds, the rigid-body flag, and
// trigger reports. After each fixed step the set of current overlaps is computed
// (sort-and-sweep along the track axis z) and compared with the previous one:
//   OnTriggerEnter for a new pair, OnTriggerStay for a pair that goes on (once per fixed
//   step), OnTriggerExit for a pair that ended.
// A pair is reported when one collider is a trigger and the other belongs to an object
// with a RigidBody (on itself or an ancestor). Both objects' components get the report,
// each with the other's collider. Reports never reach a destroyed object, and an object
// destroyed (or deactivated) inside a report gets no further reports; its pairs end
// without an exit report.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "engine/data/codec.hpp"
#include "engine/loop/world.hpp"

namespace eng {

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0};
    glm::vec3 extents{0};  // half sizes
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool Intersects(const Bounds& o) const;
    bool Contains(const glm::vec3& p) const;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    // World-space bounding box (rotation and scale of the object applied).
    virtual Bounds WorldBounds() const = 0;
    // Exact overlap test against another collider (defaults to the bounds).
    virtual bool Overlaps(const Collider& other) const;
    void OnEnable() override;
    void OnDisable() override;
    uint64_t Id() const { return id_; }

private:
    friend class Physics;
    uint64_t id_ = 0;
};

class BoxCollider : public Collider {
public:
    glm::vec3 center{0};
    glm::vec3 size{1};
    Bounds WorldBounds() const override;
    static void Reflect(TypeBuilder<BoxCollider>& t) {
        t.Field("isTrigger", &BoxCollider::isTrigger).Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
    }
};

class SphereCollider : public Collider {
public:
    glm::vec3 center{0};
    float radius = 0.5f;
    Bounds WorldBounds() const override;
    bool Overlaps(const Collider& other) const override;
    static void Reflect(TypeBuilder<SphereCollider>& t) {
        t.Field("isTrigger", &SphereCollider::isTrigger)
            .Field("center", &SphereCollider::center)
            .Field("radius", &SphereCollider::radius);
    }
};

// Marks an object as a moving body for trigger reports. The game moves such bodies
// itself (kinematic); there is no gravity or collision response.
class RigidBody : public Component {
public:
    bool isKinematic = true;
    static void Reflect(TypeBuilder<RigidBody>& t) { t.Field("isKinematic", &RigidBody::isKinematic); }
};

class Physics : public Service {
public:
    explicit Physics(World& world);
    ~Physics() override;
    void Register(Collider* c);
    void Unregister(Collider* c);
    size_t ColliderCount() const { return colliders_.size(); }
    size_t OverlapCount() const { return pairs_.size(); }
    // The trigger pass; runs after every fixed step (phase FixedStep).
    void TriggerPass();

private:
    struct Pair {
        uint64_t a, b;  // collider ids, trigger first
        Ref<Collider> trigger, other;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    World& world_;
    std::vector<Collider*> colliders_;
    std::vector<Pair> pairs_;  // sorted
    uint64_t nextId_ = 1;
    int hook_ = 0;
};

// Registers the physics component types with the type registry.
void RegisterPhysicsTypes();

}  // namespace eng
