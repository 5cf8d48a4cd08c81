// Transform: local position, rotation and scale of a scene object under its parent,
// and the world-space views of them. Rotations are quaternions; Euler angles are in
// degrees, applied in the order Z, X, Y (roll, pitch, yaw), y up, z forward, x right.
//
// Change tracking, for what caches world-space results (the physics' collider bounds):
//   - every change of a transform's local values or parent stamps it with the next
//     value of one process-wide clock, so a cache made at clock value T is still good
//     while no transform up its parent chain has a stamp past T (ChangedSince). A set
//     to the very value a transform holds (bit for bit) is no change: nothing is stamped
//     or reported, so code that puts an object where it already is, every frame, costs
//     the caches nothing (the UI keeps a canvas's layout by this). Bits, not ==: -0 and 0
//     are different values to whatever divides by them, and a NaN set again is the
//     same NaN;
//   - a transform that something watches (a static collider indexed along the track,
//     on itself or below it) reports each change to its world's TransformWatcher as it
//     happens, so that the watcher hears of moves without scanning for them. A change
//     of a root's own rotation is reported only when something below it is watched:
//     it turns the object about its own origin, and the watchers' bounds do not change
//     under that (see Physics).
//
// The world matrix (LocalToWorld) is kept from the last time it was asked for, with the
// clock value it was made at: it is made again only when this transform or one above it
// has a later stamp. Everything that places things in the world (rendering, physics,
// the UI's rectangles) reads it many times per frame, mostly of transforms that did not
// move, and a walk up the parents comparing stamps costs far less than multiplying their
// matrices again. The kept matrix is the very product a fresh one would be.
#pragma once
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

#include "engine/object/life.hpp"

namespace eng {

class SceneObject;
class Transform;

// Hears of changes to watched transforms (see above).
class TransformWatcher {
public:
    virtual ~TransformWatcher() = default;
    // `t` (and so everything below it) moved, turned, was scaled or re-parented;
    // `ownRotationOnly`: only its local rotation changed.
    virtual void OnTransformChanged(Transform& t, bool ownRotationOnly) = 0;
};

glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);  // degrees, each in [0, 360)
// Rotation whose forward (+z) looks along `forward`, with `up` as the up hint.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0));

class Transform {
public:
    explicit Transform(SceneObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& Object() const { return *owner_; }
    const LifePtr& Life() const;

    // Local values.
    const glm::vec3& LocalPosition() const { return localPosition_; }
    // A set to the value already held is no change (see above).
    void SetLocalPosition(const glm::vec3& p) {
        if (SameBits(p, localPosition_)) return;
        localPosition_ = p;
        Changed(false);
    }
    const glm::quat& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q) { SetOwnRotation(glm::normalize(q)); }
    glm::vec3 LocalEulerAngles() const { return EulerFromQuat(localRotation_); }
    void SetLocalEulerAngles(const glm::vec3& deg) { SetOwnRotation(QuatFromEuler(deg)); }
    const glm::vec3& LocalScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s) {
        if (SameBits(s, localScale_)) return;
        localScale_ = s;
        Changed(false);
    }

    // World values.
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& q);
    glm::vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
    void SetEulerAngles(const glm::vec3& deg) { SetRotation(QuatFromEuler(deg)); }
    glm::vec3 LossyScale() const;
    glm::mat4 LocalToWorld() const;
    glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }

    glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const { return Rotation() * local; }

    void Translate(const glm::vec3& worldDelta) { SetPosition(Position() + worldDelta); }
    // Rotates by Euler angles (degrees) about the object's own axes.
    void Rotate(const glm::vec3& eulerDegrees);
    // Rotates by `degrees` about the object's own y axis: one sine and cosine.
    void RotateAboutLocalY(float degrees);
    // The same turn given the cosine and sine of half its angle, for loops that turn
    // many objects and work those out more cheaply than a call to the maths library.
    void TurnAboutLocalY(float cosHalf, float sinHalf) {
        // q * (c, 0, s, 0), written out: half the products of a full quaternion product.
        const glm::quat& q = localRotation_;
        const float c = cosHalf, s = sinHalf;
        const glm::quat r(q.w * c - q.y * s, q.x * c - q.z * s, q.y * c + q.w * s,
                          q.z * c + q.x * s);
        // Both factors are unit (every setter normalises), so the product is off by a
        // rounding error at most: one Newton step for 1/|r| brings it back to unit as
        // well as a square root and a division would, and a spinning pickup does this
        // every frame.
        localRotation_ = r * (1.5f - 0.5f * glm::dot(r, r));
        Changed(true);
    }
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    Transform* Parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world placement is kept, otherwise the
    // local values are kept as they are (and so become relative to the new parent).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& Children() const { return children_; }
    Transform* Find(std::string_view childPath) const;  // "Child/Grandchild"
    bool IsChildOf(const Transform* ancestor) const;

    // --- change tracking (see above) ---
    static uint64_t Clock() { return clock_; }
    // The clock value of this transform's own last change (not its parents').
    uint64_t Stamp() const { return stamp_; }
    // True when this transform or one above it changed after clock value `since`.
    bool ChangedSince(uint64_t since) const {
        for (const Transform* t = this; t; t = t->parent_)
            if (t->stamp_ > since) return true;
        return false;
    }
    // Watches this transform (and so the path up to its root) for `watcher`'s sake.
    void AddWatch();
    void RemoveWatch();
    bool Watched() const { return watchedHere_ > 0; }
    bool WatchedBelow() const { return watchedBelow_ > 0; }

private:
    template <class V>
    static bool SameBits(const V& a, const V& b) {
        static_assert(sizeof(V) == V::length() * sizeof(float), "no padding to compare");
        return std::memcmp(&a, &b, sizeof(V)) == 0;
    }
    void SetOwnRotation(const glm::quat& q) {
        if (SameBits(q, localRotation_)) return;
        localRotation_ = q;
        Changed(true);
    }
    void Changed(bool ownRotationOnly) {
        stamp_ = ++clock_;
        // Watched here or below; a root's own turn matters only to what is below it.
        if (watchedBelow_ > 0 && (!ownRotationOnly || parent_ || watchedBelow_ > watchedHere_))
            Report(ownRotationOnly);
    }
    void Report(bool ownRotationOnly);
    void AddWatchedBelow(int delta);
    glm::mat4 LocalMatrix() const;

    static inline uint64_t clock_ = 0;
    uint64_t stamp_ = 0;
    int watchedHere_ = 0;   // watches on this transform
    int watchedBelow_ = 0;  // on this transform and every one below it
    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1.0f};
    // The kept world matrix and the clock value it was made at (see above).
    mutable bool worldKept_ = false;
    mutable uint64_t worldAt_ = 0;
    mutable glm::mat4 world_{1.0f};
};

}  // namespace eng
