/*
 * Drives the game from the input feeder: Tick reads the game state and answers with taps, swipes
 * or keys. On the first Playing tick of a scene it asks ReadLevel and PlanAll for a route to the
 * wanted ending, and from then on steers towards the next waypoint while bending round hazards. A
 * win or loss is recorded once per scene, then the popup's button is tapped to go on. When no such
 * button turns up, the game manager is called directly. Start has to be called first, since Tick
 * does nothing until it has created the state.
 */
#include "game/bot/bot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/log/trace.hpp"
#include "engine/physics/physics.hpp"
#include "engine/scene/scene_manager.hpp"
#include "engine/ui/ui.hpp"
#include "game/bot/plan.hpp"
#include "game/core/beloved.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/triggerables/time_zone.hpp"
#include "game/core/wall.hpp"

namespace Game {

using Core::GameState;
using namespace Route;

// The match is exact and case-sensitive. On an unknown name `out` keeps its old value, so a caller
// can preset a default.
bool BotOutcomeFromName(const std::string& name, BotOutcome& out) {
    static const std::pair<const char*, BotOutcome> names[] = {{"any", BotOutcome::Any},
                                                               {"love", BotOutcome::Love},
                                                               {"notbad", BotOutcome::NotBad},
                                                               {"sadness", BotOutcome::Sadness},
                                                               {"die", BotOutcome::Die}};
    for (auto& [n, o] : names)
        if (name == n) {
            out = o;
            return true;
        }
    return false;
}

namespace {

// These strings mirror the table above, so a new outcome has to be added in both places. The "?"
// is reached only by a value outside the enum.
const char* OutcomeName(BotOutcome o) {
    switch (o) {
        case BotOutcome::Any:
            return "any";
        case BotOutcome::Love:
            return "love";
        case BotOutcome::NotBad:
            return "notbad";
        case BotOutcome::Sadness:
            return "sadness";
        case BotOutcome::Die:
            return "die";
    }
    return "?";
}

// A point on the route: the x to hold by the time the character gets to z.
struct Waypoint {
    float z;
    float x;
};

}  // namespace

// State of one run, replaced as a whole by Start. The planning and result fields are also cleared
// when the scene handle changes.
struct Bot::Impl {
    std::mt19937 rng{12345};
    GameState lastState = GameState::Start;
    // Tells a death from an ending: a level that ends without having passed through Finish is
    // recorded as "die".
    bool sawFinish = false;
    bool planned = false;
    bool resultRecorded = false;
    double stateSince = 0;
    double levelStart = 0;
    BotOutcome target = BotOutcome::Love;
    std::vector<Waypoint> route;
    // A private copy of the layout. Planning edits it, adding gates and clocks to avoid to the
    // walls, so it no longer matches the scene exactly.
    Level level;
    // Steering by finger.
    bool fingerDown = false;
    glm::vec2 finger{0};
    // Incremented before each touch, so the first finger is 41 and no two touches of a run share
    // an id.
    int fingerId = 40;
    bool tapPending = false;
    // Steering by keys.
    bool holdLeft = false, holdRight = false;
    int pressesSent = 0;
    int lastSceneHandle = -1;
};

// The callback captures `this`, so it must not outlive the bot; the destructor unregisters it
// through hook_.
Bot::Bot(eng::World& world) : world_(world) {
    // Fed like a finger on the glass: the bot's events become this frame's input.
    hook_ = world_.Get<eng::Input>().AddFeeder([this] { Tick(); });
}

// Looks the input up with a null check because the service may already be gone when the world is
// torn down.
Bot::~Bot() {
    if (auto* input = world_.Find<eng::Input>()) input->RemoveFeeder(hook_);
    delete impl_;
}

// Drops the previous run's state and results. The generator is seeded from the world's seed, so
// the same seed gives the same draws when the outcome is Any.
void Bot::Start(const BotOptions& options) {
    options_ = options;
    delete impl_;
    impl_ = new Impl();
    impl_->rng.seed(world_.random.SeedValue() ^ 0x5eedu);
    done_ = false;
    results_.clear();
}

// One step of the bot per input feed. Each path sends at most the events of one frame, and
// anything that spans frames is kept in impl_.
void Bot::Tick() {
    if (!impl_ || done_) return;
    Impl& s = *impl_;
    auto* gm = Core::GameManager::Registered();
    if (!gm) return;
    auto& input = world_.Get<eng::Input>();
    const double now = world_.time.time;
    GameState state = gm->State();
    if (state != s.lastState) {
        s.lastState = state;
        s.stateSince = now;
        if (state == GameState::Finish) s.sawFinish = true;
    }
    eng::Scene* active = world_.Scenes().ActiveScene();
    std::string scene = active ? active->name : "";
    int handle = active ? active->handle : -1;
    // The finger and key flags are deliberately not cleared here: they mirror what the input layer
    // was last told, and releaseAll still needs them to undo it.
    if (handle != s.lastSceneHandle) {
        // A new level (or the same one loaded again): forget the old one.
        s.lastSceneHandle = handle;
        s.sawFinish = false;
        s.planned = false;
        s.resultRecorded = false;
        s.levelStart = now;
        s.route.clear();
        s.pressesSent = 0;
    }
    auto* player = world_.FirstListedActive<Core::Player>();

    // Sends an up event only for what the bot itself holds down, so calling it on every tick is
    // harmless.
    auto releaseAll = [&] {
        if (s.fingerDown) {
            input.FingerUp(s.fingerId, s.finger);
            s.fingerDown = false;
        }
        if (s.holdLeft) input.KeyUp(eng::Key::Left);
        if (s.holdRight) input.KeyUp(eng::Key::Right);
        s.holdLeft = s.holdRight = false;
    };
    // A touch tap takes two ticks, down now and up through tapPending on the next. A mouse click
    // is sent whole in one tick.
    auto tapAt = [&](glm::vec2 p) {
        releaseAll();
        if (options_.touch) {
            input.FingerDown(++s.fingerId, p);
            s.finger = p;
            s.fingerDown = true;
            s.tapPending = true;
        } else {
            input.MouseMove(p);
            input.MouseDown(0, p);
            input.MouseUp(0, p);
        }
        eng::Trace::Emit("bot", {{"action", "tap"}, {"x", p.x}, {"y", p.y}});
    };
    // Nothing else happens on this tick, so the release is not mixed with a new touch.
    if (s.tapPending) {
        // The tap's finger goes up the frame after it went down.
        input.FingerUp(s.fingerId, s.finger);
        s.fingerDown = false;
        s.tapPending = false;
        return;
    }
    glm::vec2 screen = glm::vec2(input.ScreenSize());

    switch (state) {
        case GameState::Start:
            releaseAll();
            return;
        // Taps in the first 0.02 s of each second, so at 60 frames a second (0.0167 s each) the
        // window is not skipped. The 0.4 s bound rules out the window at zero, making the first
        // tap come at about 1 s; after 30 s it stops trying.
        case GameState::Waiting:
            // A person needs a moment to see the prompt.
            if (now - s.stateSince > 0.4 && now - s.stateSince < 30 &&
                std::fmod(now - s.stateSince, 1.0) < 0.02)
                tapAt({screen.x * 0.5f, screen.y * 0.45f});
            return;
        case GameState::Playing: {
            if (!player) return;
            glm::vec3 p = player->GetTransform().Position();
            // Planned once per scene, from where the character stands on the first Playing tick
            // that finds a player.
            if (!s.planned) {
                s.planned = true;
                s.level = ReadLevel(world_, *player);
                auto plans = PlanAll(s.level, player->EvolutionRate(), p.x, p.z);
                BotOutcome want = options_.outcome;
                if (want == BotOutcome::Any) {
                    // Mostly aim for the happy endings, like a person would, and now and
                    // then get it wrong.
                    std::vector<BotOutcome> pool;
                    // Love is listed twice, so with every ending reachable it is drawn 2 times in
                    // 5 and the others once in 5 each. Endings without a route stay out of the
                    // pool.
                    for (auto o : {BotOutcome::Love, BotOutcome::Love, BotOutcome::NotBad,
                                   BotOutcome::Sadness, BotOutcome::Die})
                        if (plans[static_cast<size_t>(o)].found) pool.push_back(o);
                    want = pool.empty() ? BotOutcome::Love : pool[s.rng() % pool.size()];
                }
                // Die is left out because it has its own fallback further down. If none of the
                // three endings has a route, `want` stays as it was and the route is empty.
                if (!plans[static_cast<size_t>(want)].found && want != BotOutcome::Die) {
                    for (auto o : {BotOutcome::Love, BotOutcome::NotBad, BotOutcome::Sadness})
                        if (plans[static_cast<size_t>(o)].found) {
                            eng::Log::Warning(std::string("bot: ") + OutcomeName(want) +
                                              " is out of reach here; aiming for " +
                                              OutcomeName(o));
                            want = o;
                            break;
                        }
                }
                s.target = want;
                s.route.clear();
                const PlanResult& plan = plans[static_cast<size_t>(want)];
                // choice[i] belongs to decisions[i], so the decisions must keep the order PlanAll
                // saw. Choices past MAX_DECISIONS have no entry and give no waypoint.
                for (size_t i = 0; plan.found && i < plan.choice.size(); ++i) {
                    const Decision& d = s.level.decisions[i];
                    int opt = plan.choice[i];
                    if (d.kind == Decision::Clock && opt == 1) {
                        s.level.walls.push_back(d.zone[0]);  // a clock left alone is kept clear of
                        continue;
                    }
                    s.route.push_back({d.z, d.x[opt]});
                    if (d.kind == Decision::Gate)
                        s.level.walls.push_back(d.zone[1 - opt]);  // the other gate
                }
                // With no route that drains the character to death, steer at the middle of the
                // first listed bomb. Taking it off the list stops it from ruling out coins close
                // to it.
                if (want == BotOutcome::Die && !plan.found && !s.level.deaths.empty()) {
                    const Zone& z = s.level.deaths.front();
                    s.route.push_back({z.z0, (z.x0 + z.x1) * 0.5f});
                    s.level.deaths.erase(s.level.deaths.begin());
                }
                nlohmann::ordered_json choices = nlohmann::ordered_json::array();
                for (auto& w : s.route) choices.push_back({{"z", w.z}, {"x", w.x}});
                eng::Trace::Emit(
                    "bot", {{"action", "plan"}, {"aim", OutcomeName(want)}, {"route", choices}});
            }
            // Where to be: the next waypoint, around anything in the way.
            const Level& L = s.level;
            // Pickups spin, so their boxes sweep wider than they read when the plan is made.
            float margin = L.halfWidth + 0.4f;
            // Widens a hazard along z as well: with a half width of 0.3 it counts from 0.9 before
            // its near edge to 0.9 past its far edge.
            const float zPad = L.halfWidth + 0.6f;
            float desired = p.x;
            const Waypoint* next = nullptr;
            // Waypoints are in z order, so the first match is the nearest. Each is held until 0.3
            // past its z, so the character does not turn away while still at the gate.
            for (auto& w : s.route)
                if (w.z + 0.3f > p.z) {
                    next = &w;
                    break;
                }
            if (next) desired = next->x;
            // Coins on the way, when there is time to pick them up and still make the waypoint.
            for (const auto& c : L.coins) {
                // A coin's y holds its z on the track. Those less than 1 unit ahead are too close
                // to turn for.
                if (c.y < p.z + 1.0f) continue;
                // Only 80% of the sideways speed is counted on. With both speeds at 5, a coin 2
                // units ahead is 0.4 s away, so it may be at most 5 x 0.4 x 0.8 = 1.6 units to the
                // side.
                float tCoin = (c.y - p.z) / L.moveSpeed;
                if (std::abs(c.x - p.x) > L.lateralSpeed * tCoin * 0.8f) continue;
                // A coin before the waypoint must also leave time to get from the coin to the
                // waypoint; one level with it or beyond it is ignored until that waypoint is
                // passed.
                if (next && next->z > c.y) {
                    float tNext = (next->z - c.y) / L.moveSpeed;
                    if (std::abs(next->x - c.x) > L.lateralSpeed * tNext * 0.8f) continue;
                } else if (next) {
                    continue;
                }
                bool blocked = false;
                for (const auto& h : L.deaths)
                    if (c.x + margin > h.x0 && c.x - margin < h.x1 && std::abs(h.z0 - c.y) < 2)
                        blocked = true;
                if (!blocked) {
                    desired = c.x;
                    break;
                }
                // The first coin in reach settles the matter: if a bomb blocks it, the waypoint
                // stays the target for this tick.
                break;
            }
            // Rebuilt each tick as a copy, so the stored level is untouched. Bombs are hazards
            // unless the aim is to die.
            std::vector<Zone> hazards = L.walls;
            if (s.target != BotOutcome::Die)
                hazards.insert(hazards.end(), L.deaths.begin(), L.deaths.end());
            hazards.insert(hazards.end(), L.optionalZones.begin(), L.optionalZones.end());
            // Reacts 1.2 s ahead, which is 6 units at a speed of 5.
            float look = L.moveSpeed * 1.2f;
            for (const auto& h : hazards) {
                if (h.z1 + zPad < p.z || h.z0 - zPad > p.z + look) continue;
                float lo = h.x0 - margin, hi = h.x1 + margin;
                bool inside = desired > lo && desired < hi;
                // The target is clear of the hazard but on its far side, so going straight there
                // would cut through it.
                bool crossing = (p.x <= lo && desired >= hi) || (p.x >= hi && desired <= lo);
                if (inside || crossing) {
                    // Keep to the side the character is on, if there is room there.
                    bool leftRoom = lo >= L.xMin, rightRoom = hi <= L.xMax;
                    // With a bomb from -0.5 to 0.5 and a margin of 0.7, lo is -1.2 and hi is 1.2;
                    // on a track from -2 to 2 a character at 0.3 is sent to 1.2. When neither side
                    // has room it keeps to its own side and the clamp below limits it. The new
                    // target is what the next hazard in the list is tested against.
                    bool goLeft = p.x < (h.x0 + h.x1) * 0.5f ? leftRoom || !rightRoom
                                                             : !(rightRoom || !leftRoom);
                    desired = goLeft ? lo : hi;
                }
            }
            desired = std::clamp(desired, L.xMin, L.xMax);
            float error = desired - p.x;
            // Kept above zero because the swipe strength below divides by it.
            float dt = std::max(world_.time.deltaTime, 1e-4f);
            if (options_.touch) {
                auto* ic = world_.FirstListedActive<Core::InputController>();
                float gain = ic ? std::max(ic->swipeStrength, 0.01f) : 1.0f;
                float step = std::clamp(error, -L.lateralSpeed * dt, L.lateralSpeed * dt);
                if (std::abs(error) < 0.03f) step = 0;
                // Finger travel that gives this step: strength = |dx| / width x 17 x gain.
                float strength = std::abs(step) / (L.moveSpeed * dt);
                // For example, a 0.05 step at speed 5 and dt 0.02 needs strength 0.5; on a 1080
                // wide screen with factor 17 and gain 1 that is about 32 pixels.
                float dx = strength * screen.x / (Core::InputController::SWIPE_GAIN * gain);
                // Any wanted step moves the finger at least one pixel; a step of zero gives zero,
                // and no move is sent.
                dx = std::copysign(std::max(dx, step == 0 ? 0.0f : 1.0f), step);
                // Putting the finger down uses up the tick, since a swipe needs a starting point
                // to be measured from.
                if (!s.fingerDown) {
                    s.finger = {screen.x * 0.5f, screen.y * 0.3f};
                    input.FingerDown(++s.fingerId, s.finger);
                    s.fingerDown = true;
                } else if (dx != 0) {
                    float nx = s.finger.x + dx;
                    if (nx < screen.x * 0.05f || nx > screen.x * 0.95f) {
                        // Out of screen: lift and put the finger down again in the middle.
                        input.FingerUp(s.fingerId, s.finger);
                        s.fingerDown = false;
                    } else {
                        s.finger.x = nx;
                        input.FingerMove(s.fingerId, s.finger);
                    }
                }
            } else {
                float step = L.lateralSpeed * dt;
                // Keys give full speed or nothing, so errors below 0.6 of a frame's step are left
                // alone. With a step of 0.1, an error of 0.07 overshoots to 0.03 and stays inside
                // the band instead of flipping between the keys.
                bool left = error<-step * 0.6f, right = error> step * 0.6f;
                // Events go out only when the wanted state changes, so a held key is one down and
                // later one up.
                if (left != s.holdLeft)
                    left ? input.KeyDown(eng::Key::Left) : input.KeyUp(eng::Key::Left);
                if (right != s.holdRight)
                    right ? input.KeyDown(eng::Key::Right) : input.KeyUp(eng::Key::Right);
                s.holdLeft = left;
                s.holdRight = right;
            }
            return;
        }
        case GameState::Finish:
            releaseAll();
            return;
        case GameState::Win:
        case GameState::Lose: {
            releaseAll();
            // The state lasts many ticks, but the result must be added once: results_.size() is
            // what counts the finished levels.
            if (!s.resultRecorded) {
                s.resultRecorded = true;
                BotLevelResult r;
                // Relies on CurrentLevel having already moved on by the time the state is Win,
                // hence the step back.
                r.level = gm->CurrentLevel - (state == GameState::Win ? 1 : 0);
                r.scene = scene;
                if (!s.sawFinish) {
                    r.outcome = "die";
                } else {
                    int pf = player ? static_cast<int>(player->CurrentEvolutionForm) : 0;
                    auto* b = world_.FindObjectOfType<Core::Beloved>();
                    // Grades the distance between the two forms like OutcomeOf does, but from the
                    // actual characters. A missing one counts as form 0.
                    int d = std::abs(pf - (b ? static_cast<int>(b->EvolutionForm()) : 0));
                    r.outcome = d == 0 ? "love" : d == 1 ? "notbad" : "sadness";
                }
                auto* money = Core::MoneySystem::Registered();
                r.coins = money ? money->Money() : 0;
                r.seconds = now - s.levelStart;
                results_.push_back(r);
                eng::Trace::Emit("bot_level", {{"level", r.level},
                                               {"scene", r.scene},
                                               {"outcome", r.outcome},
                                               {"aim", OutcomeName(s.target)},
                                               {"coins", r.coins},
                                               {"seconds", r.seconds}});
                if (options_.printSummary)
                    std::fprintf(stderr, "bot: level %d | %s | %s | coins %d | %.1f s\n", r.level,
                                 r.scene.c_str(), r.outcome.c_str(), r.coins, r.seconds);
            }
            // After the last level the bot waits a second and stops without pressing the popup.
            if (static_cast<int>(results_.size()) >= options_.levels) {
                if (now - s.stateSince > 1.0) done_ = true;
                return;
            }
            // Press the popup's control once it is there.
            if (now - s.stateSince < 0.8 || std::fmod(now - s.stateSince, 1.0) > 0.02) return;
            const char* name = state == GameState::Win ? "NextLevelButton" : "RestartButton";
            for (auto& o : world_.Objects()) {
                if (!o->IsAlive() || !o->ActiveInHierarchy() || o->Name() != name) continue;
                if (auto* rt = o->GetComponent<eng::RectTransform>()) {
                    // Lays the interface out first so the rectangle read next is current, even if
                    // the popup has only just appeared.
                    world_.Get<eng::UiSystem>().Layout();
                    tapAt(rt->ScreenRect().Center());
                    ++s.pressesSent;
                    return;
                }
            }
            // Reached only when no matching button was found. Counting this as a press keeps it
            // from firing again before the next scene resets the counter.
            if (now - s.stateSince > 5.0 && s.pressesSent == 0) {
                // A level without its popup: carry on the way its button would.
                eng::Log::Warning(std::string("bot: no ") + name +
                                  " on screen; going on without it");
                ++s.pressesSent;
                if (state == GameState::Win)
                    gm->NextLevel();
                else
                    gm->Restart();
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace Game
