// LevelManager: the geometry of the level's straight track. It gives the sideways
// steering range, moves the track centre point that the camera follows, and tells how
// much of the level the character has run.
#pragma once
#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class BoxCollider;
}

namespace Core {

class Player;
namespace Triggerables {
class FinishLine;
}

class LevelManager : public eng::Component {
public:
    // World x of the right-hand face of the track box; the steering range is
    // WidthOffset - XMoveLimit .. XMoveLimit - WidthOffset.
    float XMoveLimit() const { return xMoveLimit_; }
    float WidthOffset() const { return widthOffset; }
    bool IsTutorialLevel() const { return isTutorialLevel; }
    eng::Transform* CenterT() const { return centerT.Get(); }
    // Distance run along z over the straight-line distance to the finish; not clamped.
    float CurrentLevelProgress() const;
    float TotalDistance() const { return totalDistance; }

    void OnCreate() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<LevelManager>& t);

    eng::Ref<eng::Transform> centerT;
    float centerTMoveSpeed = 0;
    bool isTutorialLevel = false;
    eng::Ref<eng::BoxCollider> trackCollider;
    float widthOffset = 0;
    float middleZOffset = 0;
    float middleXOffset = 0;

private:
    float xMoveLimit_ = 0;
    float totalDistance = 0;
    eng::Ref<Player> player;
    eng::Ref<Triggerables::FinishLine> finishLine;
};

}  // namespace Core
