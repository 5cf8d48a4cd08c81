// Player: the character. It runs down the track by itself while the game is Playing,
// slides sideways while the user swipes (within the track and unless a wall blocks that
// side), wears the form of its evolution rate, drives its animation wrappers, and plays
// the finish sequence with its partner.
#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "engine/data/prefab.hpp"
#include "engine/event/event.hpp"
#include "engine/object/ref.hpp"
#include "engine/routine/routine.hpp"
#include "game/core/game_state.hpp"
#include "game/core/game_types_enums.hpp"

namespace eng {
class Collider;
class RigidBody;
class ParticleSystem;
class MeshRenderer;
}  // namespace eng

namespace Core {

class InputController;
class Beloved;
class LevelManager;
class CharacterAnimationController;
namespace Triggerables {
class FinishLine;
}

// One form's meshes: element 0 of Objects is the main mesh; Renderer carries the
// dissolve parameter, and every other dissolving mesh under Objects follows it, so a
// jointed figure dissolves whole.
struct FormShape {
    EvolutionForm evolutionForm = EvolutionForm::Ape;
    std::vector<eng::Ref<eng::SceneObject>> Objects;
    eng::Ref<eng::MeshRenderer> Renderer;
    // The other dissolving meshes, gathered when the character starts (or at the first
    // dissolve, for a form made later).
    mutable std::vector<eng::Ref<eng::MeshRenderer>> followers;
    mutable bool followersFound = false;

    static int PulsationValue();  // the id of "DissolveAmount"
    eng::SceneObject* MainMesh() const;
    void GatherFollowers() const;
    void SetPulsationValue(float value) const;
    void TurnActive(bool active) const;
    void TurnAllButMainInactive() const;

    static void Reflect(eng::TypeBuilder<FormShape>& t);
};

class Player : public eng::Component {
public:
    // --- movement ---
    eng::Collider* Collider() const { return collider_; }
    glm::vec3 HeadPosition() const;
    float DistancePassed() const { return distancePassed_; }
    // A designer's start part-way down the track: moves the character `distance` ahead
    // along its run, as if it had run there (nothing on the way is triggered).
    void SkipAhead(float distance);
    bool LeftMovementBlocked = false;
    bool RightMovementBlocked = false;

    // --- evolution ---
    float EvolutionRate() const { return evolutionRate; }
    void SetEvolutionRate(float value);
    float EvolutionStep() const { return 1.0f / static_cast<float>(TotalFormCount()); }
    EvolutionForm CurrentEvolutionForm = EvolutionForm::Ape;
    int TotalFormCount() const { return totalFormCount_; }
    eng::Event<float> OnEvolutionRateChanged;

    // --- finish ---
    void Die();
    void PlayEffectOnPickUpCollectable(bool isPositiveCollectable, glm::vec3 collectablePos);
    eng::Event<Mood> OnEmotionsDisplayed;
    eng::Event<> OnStartKissing;

    // --- animation ---
    void ChangeAnimState(AnimationType type);
    void SetAnimStateDirectly(AnimationType type);
    AnimationType CurrentAnimation() const;

    void OnCreate() override;
    void OnStart() override;
    void Update() override;

    static void Reflect(eng::TypeBuilder<Player>& t);

    // Editor-set fields.
    float moveSpeed = 0;
    std::vector<FormShape> shapesByForm;
    float transitionDuration = 0;
    float startingEvolutionRate = 0.25f;
    eng::Ref<eng::Transform> headTransform;
    float hipsterYOffset = 0;
    float greekYOffset = 0.033f;
    std::vector<eng::Ref<CharacterAnimationController>> animationControllers;
    eng::PrefabRef<eng::ParticleSystem> positiveCollectablePsPrefab;
    eng::PrefabRef<eng::ParticleSystem> negativeCollectablePsPrefab;

private:
    void OnStateChange(GameState state);
    void CheckEvolutionForm(bool animateEvolution);
    EvolutionForm GetEvolutionFormFromRate(float rate) const;
    eng::Routine AnimateEvolutionChange(EvolutionForm newForm, bool animateEvolution);
    eng::Routine FinishCoroutine();
    eng::Routine ApproachBeloved(glm::vec3 targetPosition, float multiplier);
    eng::Routine KissCoroutine();
    const FormShape* FindShape(EvolutionForm form) const;
    const FormShape& ShapeFor(EvolutionForm form) const;                      // throws when missing
    CharacterAnimationController& AnimationControllerAt(size_t index) const;  // throws when missing
    void TraceRun();

    eng::Collider* collider_ = nullptr;
    int totalFormCount_ = 6;
    float distancePassed_ = 0;
    eng::Ref<InputController> inputController;
    eng::Ref<Beloved> beloved;
    eng::Ref<LevelManager> levelManager;
    eng::Ref<Triggerables::FinishLine> finishLine;
    float evolutionRate = 0;
    bool moving = false;
    glm::vec3 velocity{0};
    eng::Ref<eng::RigidBody> mainRb;
    eng::RoutineHandle evolutionChangeRoutine;
    bool init = false;
    // The form an animated change is fading out, while that change runs.
    std::optional<EvolutionForm> fadingForm_;
    float traceClock_ = 0;
};

}  // namespace Core
