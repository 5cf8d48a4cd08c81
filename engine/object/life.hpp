// Liveness tokens: every scene object and component owns one; handles (Ref, event
// subscriptions, routines, tweens) keep the token and read a destroyed object as empty.
#pragma once
#include <memory>

#include "engine/object/block_pool.hpp"

namespace eng {

struct LifeToken {
    bool alive = true;
};
using LifePtr = std::shared_ptr<LifeToken>;

// Base of everything a handle may point at.
class Object {
public:
    Object() : life_(NewLife()) {}
    // Tokens (with their shared count) come from the block pool: objects made and
    // destroyed in play (effects, floating texts) reuse the tokens of those before them.
    static LifePtr NewLife() { return std::allocate_shared<LifeToken>(PoolAllocator<LifeToken>{}); }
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
