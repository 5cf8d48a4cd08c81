// WinPopup: the panel of a won level; its button loads the next level.
#pragma once
#include "game/ui/popups/state_popup.hpp"

namespace UI::Popups {

class WinPopup : public StatePopup {
public:
    void NextLevel();

    static void Reflect(eng::TypeBuilder<WinPopup>& t) {
        ReflectPopup(t);
        t.Method("NextLevel", &WinPopup::NextLevel);
    }
};

}  // namespace UI::Popups
