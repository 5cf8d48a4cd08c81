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
//
// Details a scene relies on:
//   - only colliders that are active and enabled take part (they register with the
//     Physics service in OnEnable and leave in OnDisable); a collider that leaves and
//     comes back starts its pairs afresh (a new id, a new enter);
//   - two colliders that belong to the same rigid body (or the same object) never pair;
//   - in one pass the exits go first, then the enters and stays, each in the order of
//     the collider ids (registration order), so leaving one volume for the next in the
//     same step reads as exit-then-enter;
//   - reports go to the enabled components of each object; an exception thrown by one is
//     logged with the object's name and the pass goes on.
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
    uint64_t id_ = 0;  // 0 while not registered
    size_t slot_ = 0;  // index in the Physics service's list while registered
};

class BoxCollider : public Collider {
public:
    glm::vec3 center{0};
    glm::vec3 size{1};
    Bounds WorldBounds() const override;
    // Exact against boxes (oriented, separating axes) and spheres.
    bool Overlaps(const Collider& other) const override;
    static void Reflect(TypeBuilder<BoxCollider>& t) {
        t.Field("isTrigger", &BoxCollider::isTrigger)
            .Field("center", &BoxCollider::center)
            .Field("size", &BoxCollider::size);
    }
};

class SphereCollider : public Collider {
public:
    glm::vec3 center{0};
    float radius = 0.5f;
    Bounds WorldBounds() const override;
    // Exact against spheres and boxes.
    bool Overlaps(const Collider& other) const override;
    glm::vec3 WorldCenter() const;
    float WorldRadius() const;  // radius times the largest axis of the lossy scale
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
    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(TypeBuilder<RigidBody>& t) {
        t.Field("isKinematic", &RigidBody::isKinematic);
    }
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

    void RegisterBody(RigidBody* body);
    void UnregisterBody(RigidBody* body);
    // The object whose rigid body carries `c` (its own object or the nearest ancestor
    // with a RigidBody), or null.
    const SceneObject* BodyOf(const Collider& c) const;

private:
    struct Pair {
        uint64_t a, b;  // collider ids, trigger first
        Ref<Collider> trigger, other;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    struct Entry;
    enum class Report { Enter, Stay, Exit };
    void Gather(std::vector<Pair>& current);
    void SortEntries();
    bool Deliver(const Pair& p, Report kind);
    bool Live(const Ref<Collider>& c, uint64_t id) const;
    World& world_;
    std::vector<Collider*> colliders_;  // kept in the last pass's z order (cheap re-sort)
    std::vector<Pair> pairs_;           // sorted
    std::vector<RigidBody*> bodies_;
    std::vector<Entry> entries_;   // scratch of the pass, kept to save allocations
    std::vector<size_t> active_;   // scratch of the sweep
    std::vector<Collider*> idle_;  // scratch: colliders that cannot pair this pass
    uint64_t nextId_ = 1;
    int hook_ = 0;
    bool inPass_ = false;
};

// Registers the physics component types with the type registry.
void RegisterPhysicsTypes();

}  // namespace eng
