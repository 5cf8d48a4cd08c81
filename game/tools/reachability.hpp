// Whether a level's partner can be met in its own form at all: every combination of the
// level's gates and clocks, with the time zones that span the track (no route avoids
// them), from the character's starting rate. Steering and timing are left to the bot;
// this only says whether the numbers of the level allow love.
#pragma once
#include <vector>

namespace eng {
struct BuildResult;
class Problems;
class World;
}  // namespace eng

namespace Game {

// The forms (0 = Ape .. 5 = Hipster) that some combination of choices ends in, alive.
std::vector<int> ReachableForms(const eng::BuildResult& built);

// Adds the check to the scene validators: a level whose partner's form no combination
// reaches is reported.
void AddReachabilityValidator(eng::World& world);

}  // namespace Game
