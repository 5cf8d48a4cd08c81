// Triggerable: the base of every track object that reacts to the character. It turns
// the physics trigger reports into three hooks that are called only for the character
// (an object tagged "Player" that carries a Player component).
#pragma once
#include <glm/glm.hpp>

#include "engine/object/component.hpp"

namespace eng {
class SceneObject;
}

namespace Core {
class Player;
}

namespace Core::Triggerables {

class Triggerable : public eng::Component {
public:
    void OnTriggerEnter(eng::Collider& other) override;
    void OnTriggerStay(eng::Collider& other) override;
    void OnTriggerExit(eng::Collider& other) override;

protected:
    static inline const glm::vec3 EffectHeightOffset{0, 2, 0};
    virtual void OnPlayerEnter(Player& player) = 0;
    virtual void OnPlayerStay(Player&) {}
    virtual void OnPlayerExit(Player&) {}
    static bool TryGetPlayer(Player*& player, eng::SceneObject& target);

private:
    // Runs one hook for the character on `other`, if it is the character. A fault in the
    // hook (broken level data) is logged with this object's name; the step goes on.
    void Report(eng::Collider& other, const char* hook, void (Triggerable::*fn)(Player&));
};

}  // namespace Core::Triggerables
