/*
 * Walks the components of a build result and reports UI data that names something nonexistent:
 * sprites, button methods and shortcut keys. Each finding goes into the caller's problem list with
 * the file and object name, and checking goes on, so one pass gathers them all.
 */
#include "game/ui/ui_checks.hpp"

#include "engine/data/builder.hpp"
#include "engine/ui/ui.hpp"
#include "game/ui/emoji_popup.hpp"
#include "game/ui/key_shortcut.hpp"

namespace UI {

namespace {

// Looks up each component by its runtime type, so a method counts on whichever component of the
// target registers it; unregistered types are passed over.
bool OffersMethod(const eng::SceneObject* target, const std::string& method) {
    // A button that names a method but has no target is therefore reported as well.
    if (!target) return false;
    for (auto& c : target->Components())
        if (const eng::ClassInfo* info =
                eng::TypeRegistry::Global().Find(std::type_index(typeid(*c))))
            if (info->FindMethod(method)) return true;
    return false;
}

}  // namespace

void CheckUiData(const eng::BuildResult& built, eng::Problems& problems) {
    for (eng::Image* image : built.ComponentsOfType<eng::Image>())
        if (!image->sprite.empty() && !eng::IsBuiltinSprite(image->sprite))
            problems.Add(built.file, image->Name(), "unknown sprite \"" + image->sprite + "\"");
    // An image may leave its sprite name empty, but an empty entry in this list is looked up like
    // the rest.
    for (EmojiPopup* emoji : built.ComponentsOfType<EmojiPopup>())
        for (const std::string& s : emoji->emojiSprites)
            if (!eng::IsBuiltinSprite(s))
                problems.Add(built.file, emoji->Name(), "unknown sprite \"" + s + "\"");
    for (eng::Button* button : built.ComponentsOfType<eng::Button>())
        if (!button->method.empty() && !OffersMethod(button->target.Get(), button->method))
            problems.Add(built.file, button->Name(),
                         "the button's target has no method \"" + button->method + "\"");
    for (KeyShortcut* shortcut : built.ComponentsOfType<KeyShortcut>()) {
        for (const std::string& name : shortcut->UnknownKeys())
            problems.Add(built.file, shortcut->Name(), "no key is called \"" + name + "\"");
        // Checked apart from the key names, so one shortcut can yield both kinds of problem.
        if (!shortcut->Owner().GetComponent<eng::Button>())
            problems.Add(built.file, shortcut->Name(),
                         "a key shortcut needs a button on its object");
    }
}

}  // namespace UI
