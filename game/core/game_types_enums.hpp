// The character's enumerations: forms, animations, moods and pickup kinds.
#pragma once
#include "engine/data/codec.hpp"

namespace Core {

// The numeric values run from 0 without gaps, in the same order as the names listed below.
enum class EvolutionForm : int {
    Ape = 0,
    CroMagnon = 1,
    Classical = 2,
    Knight = 3,
    Gentleman = 4,
    Hipster = 5
};
// The names registered for these values are used as animator trigger, state and clip names, so
// renaming one also requires a change in the controllers.
enum class AnimationType : int {
    None = 0,
    Idle = 1,
    Running = 2,
    Walking = 3,
    Kissing = 4,
    Dying = 5,
    Win = 6,
    Lose = 7,
    Angry = 8,
    Waving = 9,
    Hugging = 10
};
enum class Mood : int { Love = 0, NotBad = 1, Sadness = 2 };
enum class ClockType : int { Up = 0, Down = 1 };

}  // namespace Core

// Names follow value order: Hipster, value 5, comes sixth. A new enumerator needs its name at the
// matching place.
ENG_ENUM_NAMES(Core::EvolutionForm, "Ape", "CroMagnon", "Classical", "Knight", "Gentleman",
               "Hipster");
ENG_ENUM_NAMES(Core::AnimationType, "None", "Idle", "Running", "Walking", "Kissing", "Dying", "Win",
               "Lose", "Angry", "Waving", "Hugging");
ENG_ENUM_NAMES(Core::Mood, "Love", "NotBad", "Sadness");
ENG_ENUM_NAMES(Core::ClockType, "Up", "Down");
