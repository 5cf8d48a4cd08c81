/*
 * Key names are resolved to engine keys and the button is looked up once, at creation; each update
 * then checks that the button can be pressed before it polls those keys.
 */
#include "game/ui/key_shortcut.hpp"

#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"

namespace UI {

// Only the success of the lookup counts here, so the key itself is discarded; a bad name listed
// twice is returned twice.
std::vector<std::string> KeyShortcut::UnknownKeys() const {
    std::vector<std::string> unknown;
    eng::Key key;
    for (const std::string& name : keys)
        if (!eng::KeyFromName(name, key)) unknown.push_back(name);
    return unknown;
}

void KeyShortcut::OnCreate() {
    parsed_.clear();
    for (const std::string& name : keys) {
        // A name that fails is logged and left out, so the other keys in the list still work.
        eng::Key key;
        if (eng::KeyFromName(name, key))
            parsed_.push_back(key);
        else
            eng::Log::Error(Name() + ": no key is called \"" + name + "\"");
    }
    button_ = eng::Ref<eng::Button>(Owner().GetComponent<eng::Button>());
    if (!button_) eng::Log::Error(Name() + ": a key shortcut needs a button on its object");
}

void KeyShortcut::Update() {
    eng::Button* button = button_.Get();
    if (!button || !button->interactable || !button->IsActiveAndEnabled()) return;
    // Covers a panel that was closed earlier and is only waiting to be removed.
    if (Owner().DestroyRequested()) return;
    // A panel under a hidden or disabled canvas is not on screen.
    if (auto* rect = Owner().GetComponent<eng::RectTransform>())
        if (eng::Canvas* canvas = rect->RootCanvas(); canvas && !canvas->IsActiveAndEnabled())
            return;
    const eng::Input& input = GetWorld().Get<eng::Input>();
    for (eng::Key key : parsed_)
        if (input.GetKeyDown(key)) {
            button->Press();
            return;
        }
}

}  // namespace UI
