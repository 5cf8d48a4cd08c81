// Wall: an obstacle the character cannot run through. Running into its front pushes the
// character out to the side; while the character touches it, steering towards it is
// blocked.
#pragma once
#include "engine/object/ref.hpp"
#include "game/core/triggerables/triggerable.hpp"

namespace eng {
class BoxCollider;
}

namespace Core {

class Wall : public Triggerables::Triggerable {
public:
    Wall();
    bool PlayerNearWall() const { return playerNearWall_; }

    void OnCreate() override;

protected:
    void OnPlayerEnter(Player& player) override;
    void OnPlayerExit(Player& player) override;

private:
    eng::Ref<eng::BoxCollider> boxCollider;
    bool playerNearWall_ = false;
};

}  // namespace Core
