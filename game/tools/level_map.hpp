// The level map (`eradash map LEVEL`): a level seen from above as a tall picture, the
// start at the bottom and the partner at the top. It shows the track, every track object
// with a symbol of its kind, distance marks every 10 units, and the lines the bot runs to
// each ending (love, not bad, sadness) with the form the character has after each gate.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "game/core/game_types_enums.hpp"
#include "game/tools/raster.hpp"

namespace Game {

struct MapOptions {
    std::string level;       // a scene of the build list
    std::string contentDir;  // empty: the built-in content
    uint32_t seed = 1;       // the gate pairs' sides are drawn at random on each load
    int pixelsPerUnit = 12;
};

enum class MapKind { GateUp, GateDown, ClockUp, ClockDown, Coin, Wall, TimeZone, Bomb, Finish };

struct MapObject {
    MapKind kind;
    glm::vec2 min, max;  // x and z of the object's box
    float Z() const { return (min.y + max.y) * 0.5f; }
};

struct MapPath {
    std::string outcome;  // love, notbad, sadness
    bool reached = false;
    std::vector<glm::vec2> points;  // x, z
    // The form after each gate pair, in track order (empty text: the run had ended).
    std::vector<std::string> formsAtGates;
};

struct LevelMap {
    std::string level;
    Core::EvolutionForm partner = Core::EvolutionForm::Ape;
    Core::EvolutionForm start = Core::EvolutionForm::Ape;
    glm::vec2 trackMin{0}, trackMax{0};  // x and z of the track
    glm::vec2 playerStart{0}, beloved{0};
    std::vector<MapObject> objects;
    std::vector<float> gateRows;  // z of each gate pair, in track order
    std::vector<MapPath> paths;
};

// Plays the level headless: reads its objects, then lets the bot run to each ending.
// False with `error` when the level cannot be loaded.
bool ReadLevelMap(const MapOptions& options, LevelMap& map, std::string& error);

class MapPicture {
public:
    MapPicture(const LevelMap& map, int pixelsPerUnit);
    Raster Draw() const;
    // Where a point of the track (x, z) lands in the picture.
    glm::vec2 Pixel(float x, float z) const;
    int Width() const;
    int Height() const;

private:
    const LevelMap& map_;
    float scale_;
    float left_ = 0, top_ = 0;  // margins in pixels
    float right_ = 0, bottom_ = 0;
    float minX_ = 0, maxX_ = 0, minZ_ = 0, maxZ_ = 0;
};

// Colour of the bot's line to an ending.
glm::vec4 OutcomeColor(const std::string& outcome);
glm::vec4 KindColor(MapKind kind);

// The command: reads the level, draws it, writes the PNG; prints one line. Exit code.
int RunMap(const MapOptions& options, const std::string& output);

}  // namespace Game
