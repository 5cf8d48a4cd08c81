/*
 * Draws a level as a picture seen from above, with the routes a bot takes to each of three
 * endings. ReadLevelMap boots the level once to copy out the positions of its objects, then plays
 * it in a new world for each ending and records the route and the forms along it. MapPicture turns
 * that plain data into pixels and needs no world any more. RunMap ties the steps together and
 * writes the PNG. In every 2D point of the map, y holds the world's z, the direction of the run.
 */
#include "game/tools/level_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/data/codec.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform_info.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/boot.hpp"
#include "game/bot/bot.hpp"
#include "game/core/beloved.hpp"
#include "game/core/gate_parent.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/core/triggerables/clock.hpp"
#include "game/core/triggerables/death_collectable.hpp"
#include "game/core/triggerables/finish_line.hpp"
#include "game/core/triggerables/gate.hpp"
#include "game/core/triggerables/money_collectable.hpp"
#include "game/core/triggerables/time_zone.hpp"
#include "game/core/wall.hpp"

namespace Game {
namespace fs = std::filesystem;
using Core::EvolutionForm;

namespace {

constexpr float MARK_EVERY = 10.0f;
// 60 × 180 = 10800 frames, each stepped by 1/60 s, so a bot that never finishes is cut off after
// three simulated minutes.
constexpr int MAX_FRAMES = 60 * 180;                           // no level runs three minutes
// The position also picks the line width in Draw: sadness is widest, love narrowest and on top.
const char* const OUTCOMES[] = {"sadness", "notbad", "love"};  // drawn in this order

// Indexed by the enum's value, so the names must stay in the order of EvolutionForm. A value out
// of range gives "?"; a negative one turns into a huge index and ends there too.
const char* ShortForm(EvolutionForm f) {
    static const char* const names[] = {"APE", "CRO", "CLA", "KNI", "GEN", "HIP"};
    const auto i = static_cast<size_t>(f);
    return i < 6 ? names[i] : "?";
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The scan and all bot runs use this same configuration, seed included, so that what the seed
// decides comes out alike in the drawn objects and in the runs. A given content directory is
// listed ahead of the default root; without one the configuration keeps its own roots.
eng::WorldConfig ConfigFor(const MapOptions& o) {
    eng::WorldConfig config;
    config.seeded = true;
    config.seed = o.seed;
    if (!o.contentDir.empty())
        config.contentRoots = {fs::absolute(o.contentDir).lexically_normal().string(),
                               eng::ContentStore::DefaultRoot()};
    return config;
}

// The object's box seen from above; a point-sized box where it has no collider.
MapObject BoxOf(const eng::Component& c, MapKind kind) {
    // Height is dropped: only x and z of the bounds are kept.
    if (auto* col = c.Owner().GetComponent<eng::Collider>()) {
        const eng::Bounds b = col->WorldBounds();
        return {kind, {b.Min().x, b.Min().z}, {b.Max().x, b.Max().z}};
    }
    // Without a collider the box is a square of 0.6 units around the object's position.
    const glm::vec3 p = c.GetTransform().Position();
    return {kind, {p.x - 0.3f, p.z - 0.3f}, {p.x + 0.3f, p.z + 0.3f}};
}

// Copies all the picture needs out of a running world, so the map stays valid after that world is
// gone. It has to run after the first frame, as gate types and collider bounds are read as they
// stand.
bool ReadObjects(eng::World& world, LevelMap& map, std::string& error) {
    auto* level = world.FindObjectOfType<Core::LevelManager>();
    auto* player = world.FindObjectOfType<Core::Player>();
    auto* beloved = world.FindObjectOfType<Core::Beloved>();
    // The track's collider gives the extent of the drawing, and the player and partner give its
    // two ends, so the map is refused if one is missing.
    if (!level || !player || !beloved || !level->trackCollider) {
        error = map.level + " has no track, player or partner to draw";
        return false;
    }
    const eng::Bounds track = level->trackCollider->WorldBounds();
    map.trackMin = {track.Min().x, track.Min().z};
    map.trackMax = {track.Max().x, track.Max().z};
    const glm::vec3 p = player->GetTransform().Position();
    const glm::vec3 b = beloved->GetTransform().Position();
    map.playerStart = {p.x, p.z};
    map.beloved = {b.x, b.z};
    map.partner = beloved->EvolutionForm();
    map.start = player->CurrentEvolutionForm;

    using namespace Core::Triggerables;
    for (auto* g : world.FindObjectsOfType<Gate>())
        map.objects.push_back(
            BoxOf(*g, g->Type() == Core::ClockType::Up ? MapKind::GateUp : MapKind::GateDown));
    for (auto* c : world.FindObjectsOfType<Clock>())
        map.objects.push_back(
            BoxOf(*c, c->Type() == Core::ClockType::Up ? MapKind::ClockUp : MapKind::ClockDown));
    for (auto* c : world.FindObjectsOfType<MoneyCollectable>())
        map.objects.push_back(BoxOf(*c, MapKind::Coin));
    for (auto* c : world.FindObjectsOfType<Core::Wall>())
        map.objects.push_back(BoxOf(*c, MapKind::Wall));
    for (auto* c : world.FindObjectsOfType<TimeZone>())
        map.objects.push_back(BoxOf(*c, MapKind::TimeZone));
    for (auto* c : world.FindObjectsOfType<DeathCollectable>())
        map.objects.push_back(BoxOf(*c, MapKind::Bomb));
    for (auto* c : world.FindObjectsOfType<FinishLine>())
        map.objects.push_back(BoxOf(*c, MapKind::Finish));
    for (auto* gp : world.FindObjectsOfType<Core::GateParent>())
        map.gateRows.push_back(gp->GetTransform().Position().z);
    // Sorted along the run, since the search need not return the pairs in track order. RunBot adds
    // its forms in this same order, and Draw matches the two lists by index.
    std::sort(map.gateRows.begin(), map.gateRows.end());
    return true;
}

// Shared by the scan and the bot runs, so both see the level booted in the same way. The touch
// flag is set before Boot, so it is already there while the level is being set up.
bool BootLevel(eng::World& world, const std::string& level, std::string& error) {
    // Played as on a phone: the bot swipes.
    world.Get<eng::PlatformInfo>().touchInterface = true;
    BootResult boot = Boot(world, level);
    if (!boot.ok) {
        error = boot.error;
        return false;
    }
    return true;
}

// Plays the level once in a world of its own, aiming for the named ending. If the boot fails, the
// path comes back with no points and `reached` false, which Draw shows as "--" and not as an
// error.
MapPath RunBot(const MapOptions& options, const char* outcomeName, const LevelMap& map) {
    MapPath path;
    path.outcome = outcomeName;
    eng::World world(ConfigFor(options));
    std::string error;
    if (!BootLevel(world, options.level, error)) return path;
    BotOutcome outcome{};
    // The names come from OUTCOMES, so the result of the lookup is not checked here.
    BotOutcomeFromName(outcomeName, outcome);
    BotOptions bot;
    bot.outcome = outcome;
    bot.printSummary = false;
    world.Get<Bot>().Start(bot);

    struct Sample {
        float z;
        EvolutionForm form;
    };
    std::vector<Sample> samples;
    eng::Ref<Core::Player> player;
    // Ends when the bot is done or the frame limit is hit, whichever comes first.
    for (int frame = 0; frame < MAX_FRAMES && !world.Get<Bot>().Done(); ++frame) {
        world.Frame(1.0f / 60.0f);
        // Looked up after the frame and again on each later one while the reference is empty;
        // frames without a player add no sample.
        if (!player) player = world.FindObjectOfType<Core::Player>();
        if (!player) continue;
        const glm::vec3 p = player->GetTransform().Position();
        const glm::vec2 xz(p.x, p.z);
        // A point is kept only when it lies more than 0.05 units from the last one kept, so a
        // player standing still adds nothing. The form is sampled at the same moments.
        if (path.points.empty() || glm::distance(path.points.back(), xz) > 0.05f) {
            path.points.push_back(xz);
            samples.push_back({p.z, player->CurrentEvolutionForm});
        }
    }
    const auto& results = world.Get<Bot>().Results();
    // Ending the run is not enough: the first result must name the ending that was asked for.
    path.reached = !results.empty() && results.front().outcome == outcomeName;
    // The form just past each gate pair: the first sample a little beyond its line.
    for (float row : map.gateRows) {
        std::string form;
        // Samples are in order of time, so the first match is the earliest. For a row at z = 20
        // that is the first sample beyond z = 21, which leaves the gate a unit of distance to take
        // effect.
        for (const Sample& s : samples)
            if (s.z > row + 1.0f) {
                form = ShortForm(s.form);
                break;
            }
        // Added even when empty, as for a run that ended before this row, so that the index still
        // matches gateRows.
        path.formsAtGates.push_back(form);
    }
    return path;
}

}  // namespace

// Any earlier content of the map is cleared. Returns false only if the level cannot be booted or
// read; on failure the map may be partly filled and should not be drawn. A bot that misses its
// ending does not make it fail.
bool ReadLevelMap(const MapOptions& options, LevelMap& map, std::string& error) {
    map = LevelMap{};
    map.level = options.level;
    {
        // The inner scope ends this world before RunBot creates the next one.
        eng::World world(ConfigFor(options));
        if (!BootLevel(world, options.level, error)) return false;
        // One frame: every object created and started, the gate pairs' sides drawn.
        world.Frame(1.0f / 60.0f);
        if (!ReadObjects(world, map, error)) return false;
    }
    // The gate rows must be read by now, since each run looks up its forms against them.
    for (const char* outcome : OUTCOMES) map.paths.push_back(RunBot(options, outcome, map));
    return true;
}

// Any name other than the first two gets the colour of sadness.
glm::vec4 OutcomeColor(const std::string& outcome) {
    if (outcome == "love") return {0.93f, 0.11f, 0.55f, 1};
    if (outcome == "notbad") return {0.05f, 0.60f, 0.28f, 1};
    return {0.36f, 0.30f, 0.86f, 1};
}

// The time zone is the one kind with a see-through fill, so the track shows beneath it.
glm::vec4 KindColor(MapKind kind) {
    switch (kind) {
        case MapKind::GateUp:
        case MapKind::ClockUp:
            return {0.13f, 0.42f, 0.95f, 1};  // blue raises
        case MapKind::GateDown:
        case MapKind::ClockDown:
            return {0.98f, 0.52f, 0.08f, 1};  // orange lowers
        case MapKind::Coin:
            return {1.0f, 0.80f, 0.10f, 1};
        case MapKind::Wall:
            return {0.40f, 0.24f, 0.14f, 1};
        case MapKind::TimeZone:
            return {0.62f, 0.25f, 0.80f, 0.35f};
        case MapKind::Bomb:
            return {0.08f, 0.08f, 0.08f, 1};
        case MapKind::Finish:
            return {1, 1, 1, 1};
    }
    // Reached only by a value outside the enum; the magenta makes it stand out.
    return {1, 0, 1, 1};
}

// The scale is held between 2 and 64 pixels per unit, which keeps a zero or negative option from
// giving an empty picture.
MapPicture::MapPicture(const LevelMap& map, int pixelsPerUnit)
    : map_(map), scale_(static_cast<float>(std::clamp(pixelsPerUnit, 2, 64))) {
    minX_ = map.trackMin.x - 1.5f;
    maxX_ = map.trackMax.x + 1.5f;
    // The player's start and the partner may lie beyond the track's ends, so the range is
    // stretched to hold them, with 3 units to spare.
    minZ_ = std::min(map.trackMin.y, map.playerStart.y) - 3.0f;
    maxZ_ = std::max(map.trackMax.y, map.beloved.y) + 3.0f;
    left_ = 40;
    // Room for the three form columns of 34 pixels each plus 12 for padding: 114 pixels.
    right_ = 3 * 34 + 12;
    top_ = 64;
    bottom_ = 12;
}

// Both sizes are rounded up so no part of the last unit is cut off. A track 10 units wide at 10
// pixels per unit gives 40 + 13 × 10 + 114 = 284.
int MapPicture::Width() const {
    return static_cast<int>(std::ceil(left_ + (maxX_ - minX_) * scale_ + right_));
}
int MapPicture::Height() const {
    return static_cast<int>(std::ceil(top_ + (maxZ_ - minZ_) * scale_ + bottom_));
}

// Flips z, because pixel rows count downwards: maxZ_ lands at top_ and smaller values lie below
// it, so the run goes up the picture.
glm::vec2 MapPicture::Pixel(float x, float z) const {
    return {left_ + (x - minX_) * scale_, top_ + (maxZ_ - z) * scale_};
}

// Paints from back to front, each step covering the ones before: ground, track, distance marks,
// objects, partner and start, routes, then the form columns and the legend. Moving a step changes
// what hides what.
Raster MapPicture::Draw() const {
    Raster r(Width(), Height(), {0.45f, 0.66f, 0.28f, 1});
    const glm::vec4 ink{0.1f, 0.1f, 0.1f, 1}, white{1, 1, 1, 1};
    // The margins as paper, the ground between them as grass.
    r.FillRect({0, 0}, {left_, static_cast<float>(Height())}, {0.96f, 0.95f, 0.91f, 1});
    r.FillRect({static_cast<float>(Width()) - right_, 0},
               {static_cast<float>(Width()), static_cast<float>(Height())},
               {0.96f, 0.95f, 0.91f, 1});
    r.FillRect({0, 0}, {static_cast<float>(Width()), top_}, {0.96f, 0.95f, 0.91f, 1});
    // The smallest x with the largest z is the top left corner, because Pixel flips z.
    r.FillRect(Pixel(map_.trackMin.x, map_.trackMax.y), Pixel(map_.trackMax.x, map_.trackMin.y),
               {0.78f, 0.76f, 0.72f, 1});

    // Distance marks from the start line.
    for (float d = 0;; d += MARK_EVERY) {
        const float z = map_.playerStart.y + d;
        // The only way out of the loop; marks go on past the track's end up to the edge of the
        // ground.
        if (z > maxZ_) break;
        const glm::vec2 a = Pixel(minX_, z), b = Pixel(maxX_, z);
        r.Line(a, b, 1, {1, 1, 1, 0.55f});
        r.Line({left_ - 6, a.y}, {left_, a.y}, 1, ink);
        const std::string label = std::to_string(static_cast<int>(d));
        // Set back by its own width, so labels of any length end 2 pixels short of the tick.
        r.Text({left_ - 8 - Raster::TextWidth(label, 1), a.y - 3}, label, 1, ink);
    }

    // Gives the top left corner first and the bottom right second, so b - a is not negative for a
    // proper box.
    auto box = [&](const MapObject& o) {
        return std::pair{Pixel(o.min.x, o.max.y), Pixel(o.max.x, o.min.y)};
    };
    // Areas first, then solid things, the small ones on top.
    const MapKind order[] = {MapKind::TimeZone,  MapKind::Finish,   MapKind::Wall,
                             MapKind::GateUp,    MapKind::GateDown, MapKind::ClockUp,
                             MapKind::ClockDown, MapKind::Coin,     MapKind::Bomb};
    // One pass over the objects per kind, so the layers do not depend on the order in which
    // objects were read. A kind missing from the list above would not be drawn at all.
    for (MapKind kind : order)
        for (const MapObject& o : map_.objects) {
            if (o.kind != kind) continue;
            auto [a, b] = box(o);
            const glm::vec2 c = (a + b) * 0.5f;
            // At least 4 pixels each way so thin objects stay visible. Gates and clocks use it;
            // the other kinds draw from the box itself or from the scale.
            const glm::vec2 size = glm::max(b - a, glm::vec2(4));
            const glm::vec4 col = KindColor(kind);
            switch (kind) {
                case MapKind::TimeZone:
                    r.FillRect(a, b, col);
                    r.StrokeRect(a, b, 1, {0.45f, 0.12f, 0.60f, 1});
                    break;
                case MapKind::Finish: {
                    const float cell = std::max(3.0f, scale_ * 0.5f);
                    for (float y = a.y; y < b.y; y += cell)
                        for (float x = a.x; x < b.x; x += cell) {
                            // Column plus row, odd or even, gives the chequered pattern.
                            const bool dark = (static_cast<int>((x - a.x) / cell) +
                                               static_cast<int>((y - a.y) / cell)) %
                                              2;
                            // Cells at the right and lower edges are cut to the box, as its size
                            // need not be a whole number of cells.
                            r.FillRect({x, y}, {std::min(x + cell, b.x), std::min(y + cell, b.y)},
                                       dark ? ink : white);
                        }
                    break;
                }
                case MapKind::Wall:
                    r.FillRect(a, b, col);
                    break;
                case MapKind::GateUp:
                case MapKind::GateDown: {
                    // Gates are thin on the track; drawn thick enough to carry their arrow.
                    const glm::vec2 gate(size.x, std::max(size.y, 12.0f));
                    const glm::vec2 lo = c - gate * 0.5f, hi = c + gate * 0.5f;
                    r.FillRect(lo, hi, col);
                    r.StrokeRect(lo, hi, 1, ink);
                    const float h = std::min(gate.x, gate.y) * 0.4f;
                    // Pixel y grows downwards, so -1 points the arrow up. With c.y = 100 and h = 5
                    // an up gate has its tip at 95 and its base at 102.
                    const float s = kind == MapKind::GateUp ? -1.0f : 1.0f;  // up the picture
                    r.FillTriangle({c.x, c.y + s * h}, {c.x - h, c.y - s * h * 0.4f},
                                   {c.x + h, c.y - s * h * 0.4f}, white);
                    break;
                }
                case MapKind::ClockUp:
                case MapKind::ClockDown: {
                    // Half the longer side of the box, but no less than 4 pixels, so the arrow
                    // inside can still be made out.
                    const float rad = std::max(4.0f, std::max(size.x, size.y) * 0.5f);
                    r.FillCircle(c, rad + 1, ink);
                    r.FillCircle(c, rad, col);
                    const float h = rad * 0.6f;
                    const float s = kind == MapKind::ClockUp ? -1.0f : 1.0f;
                    r.FillTriangle({c.x, c.y + s * h}, {c.x - h, c.y - s * h * 0.5f},
                                   {c.x + h, c.y - s * h * 0.5f}, white);
                    break;
                }
                case MapKind::Coin: {
                    // Sized by the scale and not by the collider: at 20 pixels per unit the radius
                    // is 5, and at 10 or less it stays at 2.5.
                    const float rad = std::max(2.5f, scale_ * 0.25f);
                    r.FillCircle(c, rad + 1, {0.55f, 0.40f, 0.0f, 1});
                    r.FillCircle(c, rad, col);
                    break;
                }
                case MapKind::Bomb: {
                    const float rad = std::max(3.5f, scale_ * 0.35f);
                    r.FillCircle(c, rad, col);
                    const glm::vec4 red{0.95f, 0.15f, 0.10f, 1};
                    r.Line(c - glm::vec2(rad * 0.6f), c + glm::vec2(rad * 0.6f), 1.5f, red);
                    r.Line(c + glm::vec2(-rad * 0.6f, rad * 0.6f),
                           c + glm::vec2(rad * 0.6f, -rad * 0.6f), 1.5f, red);
                    break;
                }
            }
        }

    // The partner as a heart, the start as an arrow.
    const glm::vec2 h = Pixel(map_.beloved.x, map_.beloved.y);
    // Two circles side by side make the lobes and a triangle pointing down the tip; every offset
    // is a share of hr, so the heart keeps its shape at any scale.
    const float hr = std::max(4.0f, scale_ * 0.4f);
    const glm::vec4 pink{0.95f, 0.25f, 0.55f, 1};
    r.FillCircle(h + glm::vec2(-hr * 0.55f, -hr * 0.3f), hr * 0.6f, pink);
    r.FillCircle(h + glm::vec2(hr * 0.55f, -hr * 0.3f), hr * 0.6f, pink);
    r.FillTriangle(h + glm::vec2(-hr * 1.1f, -hr * 0.1f), h + glm::vec2(hr * 1.1f, -hr * 0.1f),
                   h + glm::vec2(0, hr * 1.0f), pink);
    const std::string partner = ShortForm(map_.partner);
    r.Text({h.x + hr * 1.4f, h.y - 3}, partner, 1, ink);
    const glm::vec2 s = Pixel(map_.playerStart.x, map_.playerStart.y);
    r.FillTriangle(s + glm::vec2(0, -6), s + glm::vec2(-5, 4), s + glm::vec2(5, 4), ink);

    // The bot's lines: wide under narrow, so lines that coincide stay visible.
    const float widths[] = {6.0f, 4.0f, 2.0f};
    for (size_t i = 0; i < map_.paths.size(); ++i) {
        const MapPath& p = map_.paths[i];
        // A run that missed its ending gets no line, only the "--" in its column.
        if (!p.reached) continue;
        const glm::vec4 col = OutcomeColor(p.outcome);
        // Paths past the third would share the narrowest width instead of reading beyond the
        // array.
        const float w = widths[std::min<size_t>(i, 2)];
        // Starts at the second point, joining each to the one before; a path of one point draws
        // nothing.
        for (size_t k = 1; k < p.points.size(); ++k)
            r.Line(Pixel(p.points[k - 1].x, p.points[k - 1].y), Pixel(p.points[k].x, p.points[k].y),
                   w, col);
    }

    // The form after each gate pair, one column per ending, love first.
    const float col0 = static_cast<float>(Width()) - right_ + 8;
    // Runs parallel to the headings below, so both must change together. The order differs from
    // OUTCOMES, which is why the path is found by name and not by index.
    const char* columns[] = {"love", "notbad", "sadness"};
    const char* heads[] = {"LOVE", "OK", "SAD"};
    for (int c = 0; c < 3; ++c) {
        const float x = col0 + static_cast<float>(c) * 34;
        r.Text({x, top_ - 12}, heads[c], 1, OutcomeColor(columns[c]));
        const MapPath* path = nullptr;
        for (const MapPath& p : map_.paths)
            if (p.outcome == columns[c]) path = &p;
        if (!path) continue;
        if (!path->reached) {
            r.Text({x, top_ + 2}, "--", 1, ink);
            continue;
        }
        // Checks both lengths, so a path with fewer forms than there are rows is never read past
        // its end.
        for (size_t g = 0; g < map_.gateRows.size() && g < path->formsAtGates.size(); ++g) {
            const float y = Pixel(0, map_.gateRows[g]).y;
            const std::string& f = path->formsAtGates[g];
            // An empty form means the run had no sample beyond this row, and shows as "X".
            r.Text({x, y - 3}, f.empty() ? "X" : f, 1, OutcomeColor(columns[c]));
        }
        // The starting form stands level with the start arrow, so a column reads from the bottom
        // up like the track.
        r.Text({x, Pixel(0, map_.playerStart.y).y - 3}, ShortForm(map_.start), 1, ink);
    }

    // Title and legend.
    r.Text({6, 6}, Upper(map_.level), 2, ink);
    r.Text({6, 26}, "PARTNER " + Upper(std::string(eng::EnumName(map_.partner))), 1, ink);
    float x = 6;
    for (const char* o : {"love", "notbad", "sadness"}) {
        bool reached = false;
        for (const MapPath& p : map_.paths)
            if (p.outcome == o) reached = p.reached;
        // Wrapping the literal in a string makes this a comparison of text and not of two
        // pointers.
        const std::string label = std::string(o == std::string("notbad") ? "NOT BAD" : Upper(o)) +
                                  (reached ? "" : " (NONE)");
        r.FillRect({x, 42}, {x + 10, 48}, OutcomeColor(o));
        // Moves on by 10 pixels of colour swatch and a gap of 4, then what Text returns for the
        // label, then 10 more before the next entry.
        x += 14 + r.Text({x + 14, 41}, label, 1, ink) + 10;
    }
    return r;
}

// Returns 0 on success and 1 when the level cannot be read or the picture cannot be written, with
// the reason on stderr. Endings the bot did not reach are only counted in the summary and leave
// the result at 0.
int RunMap(const MapOptions& options, const std::string& output) {
    LevelMap map;
    std::string error;
    if (!ReadLevelMap(options, map, error)) {
        std::fprintf(stderr, "eradash map: %s\n", error.c_str());
        return 1;
    }
    MapPicture picture(map, options.pixelsPerUnit);
    Raster raster = picture.Draw();
    if (!raster.WritePng(output, error)) {
        std::fprintf(stderr, "eradash map: %s\n", error.c_str());
        return 1;
    }
    // The total of 3 in the message below is plain text and has to follow the length of OUTCOMES.
    int reached = 0;
    for (const MapPath& p : map.paths) reached += p.reached ? 1 : 0;
    std::printf("%s: %dx%d map of %s (%zu objects, %d of 3 endings reached by the bot)\n",
                output.c_str(), raster.Width(), raster.Height(), map.level.c_str(),
                map.objects.size(), reached);
    return 0;
}

}  // namespace Game
