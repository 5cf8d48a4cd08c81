/*
 * Works out world placement from local values up the parent chain, and turns world requests back
 * into local ones. Changes are stamped, and reported if watched; LocalToWorld compares the stamps
 * to decide whether its kept matrix still holds. Re-parenting moves the watch counts along with
 * the links, so reports keep following the tree.
 */
#include "engine/object/transform.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

glm::quat QuatFromEuler(const glm::vec3& d) {
    // A turn about one axis (a spinning pickup's, every frame) needs one sine and cosine.
    if (d.x == 0 && d.z == 0) return glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0));
    glm::vec3 r = glm::radians(d);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 EulerFromQuat(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; column-major m[col][row].
    float sx = -m[2][1];
    // Rounding can push the sine just past 1, where asin returns NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Near straight up or down (pitch beyond about 89.2 degrees) yaw and roll turn about the
        // same axis, so the whole turn is given to yaw and roll is 0.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float deg) {
        float w = std::fmod(deg, 360.0f);
        if (w < 0) w += 360.0f;
        // An angle of -30 has become 330 by now. A tiny negative angle plus 360 can round to 360
        // itself, so values that close to the top become 0.
        if (w >= 360.0f - 1e-4f) w = 0.0f;
        return w;
    };
    return {wrap(glm::degrees(x)), wrap(glm::degrees(y)), wrap(glm::degrees(z))};
}

glm::quat LookRotation(const glm::vec3& forwardIn, const glm::vec3& upIn) {
    float len = glm::length(forwardIn);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = forwardIn / len;
    glm::vec3 up = upIn;
    // An up hint parallel to the view gives no right axis. Looking along (0, 1, 0) with the same
    // up, (0, 0, -1) is used instead and right comes out as (1, 0, 0).
    if (glm::length(glm::cross(up, f)) < 1e-6f)
        up = std::abs(f.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, -1);
    glm::vec3 r = glm::normalize(glm::cross(up, f));
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

const LifePtr& Transform::Life() const { return owner_->Life(); }

glm::mat4 Transform::LocalMatrix() const {
    return glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
           glm::scale(glm::mat4(1.0f), localScale_);
}

glm::mat4 Transform::LocalToWorld() const {
    // worldKept_ covers the first call: a transform never changed has stamp 0, which is not past
    // the initial worldAt_ of 0.
    if (worldKept_ && !ChangedSince(worldAt_)) return world_;
    world_ = parent_ ? parent_->LocalToWorld() * LocalMatrix() : LocalMatrix();
    worldAt_ = clock_;
    worldKept_ = true;
    return world_;
}

glm::vec3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

glm::quat Transform::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const glm::quat& q) {
    SetOwnRotation(glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q));
}

glm::vec3 Transform::LossyScale() const {
    return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

void Transform::Rotate(const glm::vec3& eulerDegrees) {
    localRotation_ = glm::normalize(localRotation_ * QuatFromEuler(eulerDegrees));
    Changed(true);
}

void Transform::RotateAboutLocalY(float degrees) {
    const float half = glm::radians(degrees) * 0.5f;
    TurnAboutLocalY(std::cos(half), std::sin(half));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 dir = target - Position();
    if (glm::length(dir) < 1e-6f) return;
    SetRotation(LookRotation(dir, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    // World values are read while the old parent is still linked; after the switch they would come
    // out relative to the new one.
    glm::vec3 pos = Position();
    glm::quat rot = Rotation();
    glm::vec3 scale = LossyScale();
    const int watched = watchedBelow_;
    if (parent_) {
        if (watched) parent_->AddWatchedBelow(-watched);
        std::erase(parent_->children_, this);
    }
    parent_ = parent;
    SceneObject::TreeChanged();
    if (parent_) {
        parent_->children_.push_back(this);
        if (watched) parent_->AddWatchedBelow(watched);
    }
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
        // A world scale of 2 under a parent scale of 4 gives 0.5; a zero parent scale cannot be
        // divided by, so the world value is stored as it is.
        localScale_ =
            glm::vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                      ps.z != 0 ? scale.z / ps.z : scale.z);
    }
    // Stamps in every case, since the setters above skip equal values and the scale was written
    // directly.
    Changed(false);
    owner_->OnParentChanged();
}

void Transform::AddWatch() {
    ++watchedHere_;
    AddWatchedBelow(1);
}

void Transform::RemoveWatch() {
    if (watchedHere_ <= 0) return;
    --watchedHere_;
    AddWatchedBelow(-1);
}

// Starts at this transform, so watchedBelow_ includes its own watches.
void Transform::AddWatchedBelow(int delta) {
    for (Transform* t = this; t; t = t->parent_) t->watchedBelow_ += delta;
}

void Transform::Report(bool ownRotationOnly) {
    if (TransformWatcher* w = owner_->GetWorld().transformWatcher)
        w->OnTransformChanged(*this, ownRotationOnly);
}

// Takes the first child of each name and never backtracks: with two children A, where just the
// second holds B, "A/B" gives null. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->Object().Name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// Counts a transform as its own child, which also stops SetParent from parenting one to itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

}  // namespace eng
