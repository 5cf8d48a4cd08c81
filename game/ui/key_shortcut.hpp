// KeyShortcut: keys that press the button on the same object, exactly as a tap on it
// would (its sound, its trace line, its method): the waiting panel's tap area and NEXT
// take Space and Enter, RETRY takes them and R. Only a button that is on screen and
// pressable reacts, so a key always acts on the panel the player sees. One press per
// frame, however many of its keys went down.
#pragma once
#include <string>
#include <vector>

#include "engine/data/registry.hpp"
#include "engine/input/input.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Button;
}

namespace UI {

class KeyShortcut : public eng::Component {
public:
    std::vector<std::string> keys;  // names as in input scripts: "Space", "Enter", "R"

    void OnCreate() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<KeyShortcut>& t) { t.Field("keys", &KeyShortcut::keys); }

    // The names of `keys` that are no key; empty when all are.
    std::vector<std::string> UnknownKeys() const;

private:
    std::vector<eng::Key> parsed_;
    eng::Ref<eng::Button> button_;
};

}  // namespace UI
