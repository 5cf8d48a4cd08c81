/*
 * Filters physics trigger events down to the living character and passes them to the matching
 * hook. Enter, stay and exit all go through Report, which takes the hook as a member pointer, so
 * the call is still virtual and reaches the derived class.
 */
#include "game/core/triggerables/triggerable.hpp"

#include <exception>
#include <string>

#include "engine/log/log.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/player.hpp"
#include "game/utils/util.hpp"

namespace Core::Triggerables {

void Triggerable::OnTriggerEnter(eng::Collider& other) {
    Report(other, "OnPlayerEnter", &Triggerable::OnPlayerEnter);
}

void Triggerable::OnTriggerStay(eng::Collider& other) {
    Report(other, "OnPlayerStay", &Triggerable::OnPlayerStay);
}

void Triggerable::OnTriggerExit(eng::Collider& other) {
    Report(other, "OnPlayerExit", &Triggerable::OnPlayerExit);
}

void Triggerable::Report(eng::Collider& other, const char* hook, void (Triggerable::*fn)(Player&)) {
    Player* player = nullptr;
    if (!TryGetPlayer(player, other.Owner())) return;
    try {
        (this->*fn)(*player);
    } catch (const std::exception& e) {
        std::string type(TypeName());
        eng::Log::Error(Name() + (type.empty() ? "" : " (" + type + ")") + " " + hook + ": " +
                        e.what());
    }
}

// Checks the tag first, so other objects skip the component lookup. On false, player may still be
// non-null when the character is dead, so callers must test the result.
bool Triggerable::TryGetPlayer(Player*& player, eng::SceneObject& target) {
    player = nullptr;
    if (!target.CompareTag(Utils::Util::PlayerTag)) return false;
    player = target.GetComponent<Player>();
    return player != nullptr && player->IsAlive();
}

}  // namespace Core::Triggerables
