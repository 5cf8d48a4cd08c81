// The popup classes that GameUI opens for the game states: the popup list must hold a
// template of each, or a level cannot be played.
#pragma once
#include <typeindex>
#include <vector>

namespace UI {

const std::vector<std::type_index>& OpenedPopups();

}  // namespace UI
