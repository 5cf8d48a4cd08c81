// LosePopup: the panel of a lost level; its button plays the level again.
#pragma once
#include "game/ui/popups/state_popup.hpp"

namespace UI::Popups {

class LosePopup : public StatePopup {
public:
    void Restart();

    static void Reflect(eng::TypeBuilder<LosePopup>& t) {
        ReflectPopup(t);
        t.Method("Restart", &LosePopup::Restart);
    }
};

}  // namespace UI::Popups
