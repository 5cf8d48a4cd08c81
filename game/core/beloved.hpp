// Beloved: the partner waiting at the far end of the track, in a form of its own that
// the finish compares with the character's. It waves while the level starts and kisses,
// hugs or turns angry at the end.
#pragma once
#include <glm/glm.hpp>

#include "engine/data/registry.hpp"
#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"
#include "game/core/game_types_enums.hpp"

namespace eng {
class Collider;
}

namespace Core {

class CharacterAnimationController;

class Beloved : public eng::Component {
public:
    glm::vec3 HeadPosition() const;
    Core::EvolutionForm EvolutionForm() const { return evolutionForm; }

    // Plays the kiss; returns its length in seconds (0 when the clip is missing).
    float Kiss();
    void SetIdle();
    void SetHugging();
    void SetAngry();

    void OnCreate() override;
    void OnStart() override;

    static void Reflect(eng::TypeBuilder<Beloved>& t) {
        t.Field("evolutionForm", &Beloved::evolutionForm)
            .Field("headTransform", &Beloved::headTransform);
    }

    Core::EvolutionForm evolutionForm = Core::EvolutionForm::Ape;
    eng::Ref<eng::Transform> headTransform;

private:
    CharacterAnimationController& Wrapper() const;

    eng::Ref<eng::Collider> coll;
    eng::Ref<CharacterAnimationController> characterAnimator;
};

}  // namespace Core
