// The bot's view of a level: the choices of route it offers (gate pairs, clocks), the
// places to keep clear of (bombs, walls, the gate not taken) and the drains no route
// avoids, and a planner that tries every combination of choices and keeps, for each
// ending, the most forgiving route that the character can steer in time.
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "engine/loop/world.hpp"
#include "game/bot/bot.hpp"

namespace eng {
class Collider;
}
namespace Core {
class Player;
}

namespace Game::Route {

// Choices beyond this many are not planned (2^n routes are tried).
constexpr size_t MAX_DECISIONS = 20;

// An x interval on the track that the character should not (or should) be in while its
// z lies in [z0, z1].
struct Zone {
    float x0, x1, z0, z1;
    bool Covers(float x) const { return x >= x0 && x <= x1; }
};

// A choice the route makes: pass a gate of a pair, or take / leave a clock.
struct Decision {
    enum Kind { Gate, Clock } kind;
    float z;
    // Gate: option 0 = up, 1 = down. Clock: option 0 = take, 1 = leave.
    float x[2];
    float delta[2];
    Zone zone[2];
};

struct Level {
    float xMin = -2, xMax = 2;  // the character's steering range
    float halfWidth = 0.3f;     // the character's half width
    float moveSpeed = 5;
    float lateralSpeed = 5;  // sideways units per second the bot allows itself
    int belovedForm = 0;
    std::vector<Decision> decisions;  // by z
    std::vector<Zone> deaths, walls, optionalZones;
    struct Forced {
        float z;
        float drain;
    };
    std::vector<Forced> forcedDrains;
    std::vector<glm::vec2> coins;  // (x, z)
};

int FormOf(float rate);
Zone BoundsZone(const eng::Collider* c);
Level ReadLevel(eng::World& world, Core::Player& player);

struct PlanResult {
    bool found = false;
    std::vector<int> choice;
    BotOutcome outcome = BotOutcome::Any;
    float score = -1e9f;
};

BotOutcome OutcomeOf(float finalRate, bool died, int belovedForm);

// Routes per ending, indexed by BotOutcome (Any unused). `counts`, when given, receives
// how many of all the combinations of choices end in each outcome, whether or not they
// can be steered in time.
std::vector<PlanResult> PlanAll(const Level& L, float rate, float x, float z,
                                std::array<int, 5>* counts = nullptr);

}  // namespace Game::Route
