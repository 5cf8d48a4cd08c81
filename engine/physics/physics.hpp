// Physics: box and sphere colliders with world-space bounds, the rigid-body flag, and
// trigger reports. After each fixed step the set of current overlaps is computed and
// compared with the previous one:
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
//
// Cost: a pass costs what lies near the bodies, not the length of the track. Colliders
// on a body ("movers", the character) are few and looked at every pass. Every other
// collider is static until its transform says otherwise: it sits in the trigger index,
// a list sorted by the near end along z of a bound that holds under any turn of its
// object about its own origin (a sphere about that origin), so a spinning pickup never
// has to be re-indexed. Each mover looks up the stretch of the index its own bounds
// cover. A static collider's transform (or an ancestor's) is watched: when it moves it
// leaves the index for a short "loose" list, scanned whole each pass, until there are
// enough loose ones to fold back in one sort. Removal leaves a hole that a later
// compaction closes. World bounds are cached per collider and recomputed only when its
// transform or an ancestor's changed (Transform::ChangedSince) or its shape did.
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
    // How far from its object's world origin the shape can reach, under any rotation of
    // the object about that origin; negative when the shape cannot say.
    virtual float Reach() const { return -1; }
    void OnEnable() override;
    void OnDisable() override;
    uint64_t Id() const { return id_; }

protected:
    // The cached world bounds, if the transform chain has not changed since.
    bool CachedBounds(Bounds& out) const {
        if (!cacheValid_ || GetTransform().ChangedSince(cachedAt_)) return false;
        out = cached_;
        return true;
    }
    void CacheBounds(const Bounds& b) const {
        cached_ = b;
        cachedAt_ = Transform::Clock();
        cacheValid_ = true;
    }
    // The shape the cached bounds were made for (two vectors of the subclass's choice).
    bool SameShape(const glm::vec3& a, const glm::vec3& b) const {
        return a == shapeA_ && b == shapeB_;
    }
    void NoteShape(const glm::vec3& a, const glm::vec3& b) const {
        shapeA_ = a;
        shapeB_ = b;
    }

private:
    friend class Physics;
    // Which of the Physics service's lists holds it.
    enum class Home : uint8_t { None, Pending, Mover, Indexed, Loose, Long };
    uint64_t id_ = 0;       // 0 while not registered
    size_t slot_ = 0;       // index in the Physics service's list while registered
    size_t placeSlot_ = 0;  // index in the list `place_` names
    Home place_ = Home::None;
    bool watching_ = false;  // its transform is watched for it
    mutable Bounds cached_;
    mutable uint64_t cachedAt_ = 0;
    mutable bool cacheValid_ = false;
    mutable glm::vec3 shapeA_{0}, shapeB_{0};
};

class BoxCollider : public Collider {
public:
    glm::vec3 center{0};
    glm::vec3 size{1};
    Bounds WorldBounds() const override;
    float Reach() const override;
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
    float Reach() const override;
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

class Physics : public Service, public TransformWatcher {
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

    void OnTransformChanged(Transform& t, bool ownRotationOnly) override;
    // What the last pass looked at: exact tests made and colliders indexed (benchmarks
    // and the tests that show a pass does not grow with the track).
    size_t CandidatesTested() const { return tested_; }
    size_t IndexedCount() const { return indexed_ + loose_.size() + long_.size(); }

private:
    struct Pair {
        uint64_t a, b;  // collider ids, trigger first
        Ref<Collider> trigger, other;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    // A static collider in the index: the z range its reach bound covers.
    struct Entry {
        float minZ, maxZ;
        Collider* collider;  // null: a hole left by a removal
    };
    struct Mover {
        Bounds bounds;
        Collider* collider;
        const SceneObject* body;
    };
    enum class Report { Enter, Stay, Exit };
    void Gather(std::vector<Pair>& current);
    void Settle();
    void Place(Collider* c);
    void Unplace(Collider* c);
    void Pend(Collider* c);
    void Watch(Collider* c, bool on);
    void Reindex();
    void PendAll();
    bool TakesPart(const Collider& c) const;
    void TryPair(const Mover& m, Collider* other, const SceneObject* otherBody,
                 std::vector<Pair>& current);
    void MarkMoved(Transform& t, bool ownRotationOnly);
    bool Deliver(const Pair& p, Report kind);
    bool Live(const Ref<Collider>& c, uint64_t id) const;
    World& world_;
    std::vector<Collider*> colliders_;  // every registered collider
    std::vector<Pair> pairs_;           // sorted
    std::vector<RigidBody*> bodies_;

    std::vector<Collider*> pending_;  // to be placed before the next pass
    std::vector<Collider*> movers_;
    std::vector<Entry> index_;  // sorted by minZ, with holes
    size_t indexed_ = 0;        // entries of index_ that are not holes
    float indexMaxLength_ = 0;  // the longest entry of index_
    std::vector<Entry> loose_;  // moved static colliders, not yet folded in
    std::vector<Entry> long_;   // static colliders longer than an index entry may be
    bool allPending_ = false;   // everyone is placed afresh (a body came or went)

    std::vector<Mover> moverScratch_;  // scratch of the pass, kept to save allocations
    std::vector<Pair> currentScratch_, previousScratch_;
    std::vector<const Pair*> exitScratch_;
    std::vector<char> newScratch_;
    std::vector<Ref<Component>> targetScratch_;
    size_t tested_ = 0;
    uint64_t nextId_ = 1;
    int hook_ = 0;
    bool inPass_ = false;
};

// Registers the physics component types with the type registry.
void RegisterPhysicsTypes();

}  // namespace eng
