// Reading JSON text into the ordered document the data format uses, twice as fast as
// Json::parse on the game's larger files (animation controllers, levels): members are
// gathered with their keys movable and each object and array is made once at its full
// size, where the stock reader grows each object a member at a time and copies every key
// it has read so far on each growth. The document is the same: members in file order, a
// repeated key keeps its first place and its last value, and bad text throws the same
// exception, with the same message, that Json::parse would.
#pragma once
#include <string>

#include "engine/data/registry.hpp"

namespace eng {

Json ReadJsonDocument(const std::string& text);

}  // namespace eng
