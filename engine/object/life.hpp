// Liveness tokens: every scene object and component owns one; handles (Ref, event
// subscriptions, routines, tweens) keep the token and read a destroyed object as empty.
#pragma once
#include <memory>

namespace eng {

struct LifeToken {
    bool alive = true;
};
using LifePtr = std::shared_ptr<LifeToken>;

// Base of everything a handle may point at.
class Object {
public:
    Object() : life_(std::make_shared<LifeToken>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { life_->alive = false; }

    const LifePtr& Life() const { return life_; }
    bool IsAlive() const { return life_->alive; }

protected:
    friend class World;
    void MarkDead() { life_->alive = false; }

private:
    LifePtr life_;
};

}  // namespace eng
