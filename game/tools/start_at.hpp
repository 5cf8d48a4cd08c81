// StartAt: a level designer's shortcut (`--start-at Z`). Every level that loads starts
// with the character already Z units down the track: no opening shot, no waiting for a
// tap, the state goes from Start straight to Playing. What lies before Z is skipped, not
// triggered; the starting rate stays the level's own.
#pragma once
#include "engine/loop/world.hpp"

namespace Game {

class StartAt : public eng::Service {
public:
    explicit StartAt(eng::World& world);
    ~StartAt() override;
    void Start(float distance);
    float Distance() const { return distance_; }

private:
    void Tick();
    eng::World& world_;
    float distance_ = 0;
    int hook_ = 0;
    int appliedScene_ = 0;  // handle of the last scene started part-way
    int seenScene_ = 0;
    double sceneSince_ = 0;
};

}  // namespace Game
