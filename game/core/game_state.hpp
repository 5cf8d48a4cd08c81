// The shared enumerations of the game.
#pragma once
#include "engine/data/codec.hpp"

namespace Core {

enum class GameState : int {
    Start = 0,
    Waiting = 1,
    Playing = 2,
    Finish = 3,
    Win = 4,
    Lose = 5,
    Tutorial = 6
};

}  // namespace Core

ENG_ENUM_NAMES(Core::GameState, "Start", "Waiting", "Playing", "Finish", "Win", "Lose", "Tutorial");
