/*
 * Looks through a built scene for what the run later relies on, and records each gap as a problem
 * instead of stopping at the first. ValidateRun makes one Checker, which holds only references to
 * the build result and the problem list. Run goes from the player to the partner and then to the
 * level, cameras and remaining wrappers. A set of wrappers already checked is passed along, so the
 * order matters: a wrapper is judged once, by the first list of needs that reaches it.
 */
#include "game/core/run_validation.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/physics/physics.hpp"
#include "game/core/beloved.hpp"
#include "game/core/character_animation_controller.hpp"
#include "game/core/input_controller.hpp"
#include "game/core/level_manager.hpp"
#include "game/core/player.hpp"
#include "game/utils/camera_follow.hpp"
#include "game/utils/util.hpp"

namespace Core {

namespace {

// What the game asks of each animation wrapper's controller: the triggers it sets and
// the states it plays directly (or that those triggers lead to).
struct AnimationNeeds {
    // Each of these must exist on the controller and be taken by at least one transition.
    std::vector<AnimationType> triggers;
    // Looked up by the enumerator's name, so the controller's state names must match the enum.
    std::vector<AnimationType> states;
};

// Mirrors the calls in Player: the triggers are what it passes to SwitchAnimation, while Kissing,
// Dying, Win and Lose are played directly and need only a state. An animation newly used there has
// to be added here to be checked.
const AnimationNeeds CHARACTER_NEEDS{
    {AnimationType::Idle, AnimationType::Running, AnimationType::Walking, AnimationType::Hugging},
    {AnimationType::Idle, AnimationType::Running, AnimationType::Walking, AnimationType::Hugging,
     AnimationType::Kissing, AnimationType::Dying, AnimationType::Win, AnimationType::Lose}};
// Kissing and Angry are needed as states only, without a trigger.
const AnimationNeeds BELOVED_NEEDS{
    {AnimationType::Idle, AnimationType::Waving, AnimationType::Hugging},
    {AnimationType::Idle, AnimationType::Waving, AnimationType::Hugging, AnimationType::Kissing,
     AnimationType::Angry}};
// Every wrapper sets Idle when it is created.
const AnimationNeeds ANY_WRAPPER_NEEDS{{AnimationType::Idle}, {AnimationType::Idle}};

class Checker {
public:
    Checker(const eng::BuildResult& built, eng::Problems& problems)
        : built_(built), problems_(problems) {}

    // A null object means the problem belongs to the level as a whole, and it is filed under
    // "/objects" rather than under one object's path.
    void Fail(const eng::SceneObject* o, const std::string& message) {
        if (o)
            problems_.Add(built_.file, built_.PathOf(*o), "\"" + o->Name() + "\": " + message);
        else
            problems_.Add(built_.file, "/objects", message);
    }

    // Returns whatever was found, even when the count is wrong, so the caller still checks the
    // contents. Two players give one problem about the count and then a check of each; none gives
    // an empty list and no further checks.
    template <class T>
    std::vector<T*> ExactlyOne(const char* what) {
        auto all = built_.ComponentsOfType<T>();
        if (all.size() != 1)
            Fail(nullptr, std::string("a level needs exactly one ") + what + ", this one has " +
                              std::to_string(all.size()));
        return all;
    }

    void CheckAnimation(const CharacterAnimationController& wrapper, const AnimationNeeds& needs) {
        const eng::SceneObject& o = wrapper.Owner();
        const eng::Animator* animator = o.GetComponent<eng::Animator>();
        // Without an animator or its controller there is nothing to look names up in, so the check
        // ends with that one problem.
        if (!animator)
            return Fail(&o, "CharacterAnimationController needs an Animator on the same object");
        const eng::AnimatorController* c = animator->Controller();
        if (!c) return Fail(&o, "the Animator has no controller");
        for (AnimationType type : needs.triggers) {
            const std::string name = eng::EnumName(type);
            if (!c->HasTrigger(name)) {
                Fail(&o, "controller \"" + c->name + "\" has no trigger \"" + name + "\"");
                // An absent trigger is reported once, without a second complaint that no
                // transition takes it.
                continue;
            }
            // A trigger that exists but appears on no transition could be set without moving the
            // controller to another state.
            bool leads = false;
            for (const auto& tr : c->transitions) leads = leads || tr.trigger == name;
            if (!leads)
                Fail(&o, "controller \"" + c->name + "\": no transition takes the trigger \"" +
                             name + "\"");
        }
        // Checked apart from the triggers, so a type in both lists can give two problems, one for
        // its trigger and one for its state.
        for (AnimationType type : needs.states)
            if (!c->FindState(eng::EnumName(type)))
                Fail(&o,
                     "controller \"" + c->name + "\" has no state \"" + eng::EnumName(type) + "\"");
    }

    // Reports every gap it finds in the player, with no early return, so one load shows them all.
    void CheckPlayer(const Player& p, std::set<const CharacterAnimationController*>& checked) {
        const eng::SceneObject& o = p.Owner();
        if (o.Tag() != Utils::Util::PlayerTag)
            Fail(&o, "the Player's object must be tagged \"Player\"");
        if (!o.GetComponent<eng::Collider>()) Fail(&o, "the Player needs a collider");
        if (!o.GetComponent<eng::RigidBody>()) Fail(&o, "the Player needs a RigidBody");
        if (!p.headTransform) Fail(&o, "Player.headTransform is not set");
        if (!p.positiveCollectablePsPrefab)
            Fail(&o, "Player.positiveCollectablePsPrefab is not set");
        if (!p.negativeCollectablePsPrefab)
            Fail(&o, "Player.negativeCollectablePsPrefab is not set");
        // Goes through the forms rather than the list, because a rate can lead to any form and
        // Player throws when the one it needs has no entry. Like Player's own cast, this needs
        // enumerators numbered from 0 without gaps.
        for (int f = 0; f < eng::EnumCount<EvolutionForm>(); ++f) {
            const auto form = static_cast<EvolutionForm>(f);
            const FormShape* shape = nullptr;
            for (const auto& s : p.shapesByForm)
                if (s.evolutionForm == form) {
                    // Takes the first match, as Player::FindShape does, so the entry checked is
                    // the one used in play.
                    shape = &s;
                    break;
                }
            const std::string name = eng::EnumName(form);
            if (!shape) {
                Fail(&o, "Player.shapesByForm has no entry for " + name);
                continue;
            }
            // An empty list would leave the form without a main mesh, which is element 0.
            if (shape->Objects.empty())
                Fail(&o, "Player.shapesByForm entry " + name + " has no objects");
            for (const auto& obj : shape->Objects)
                if (!obj) Fail(&o, "Player.shapesByForm entry " + name + " has an empty object");
            if (!shape->Renderer)
                Fail(&o, "Player.shapesByForm entry " + name + " has no Renderer");
        }
        // KissCoroutine asks for entry 1 by number, so a single wrapper is not enough.
        if (p.animationControllers.size() < 2)
            Fail(&o,
                 "Player.animationControllers needs at least two entries (the second plays the "
                 "kiss), has " +
                     std::to_string(p.animationControllers.size()));
        for (size_t i = 0; i < p.animationControllers.size(); ++i) {
            const auto* wrapper = p.animationControllers[i].Get();
            // Player goes through every entry when it changes animation, so one empty entry would
            // make that call throw.
            if (!wrapper) {
                Fail(&o, "Player.animationControllers entry " + std::to_string(i) + " is empty");
                continue;
            }
            // The insertion succeeds only the first time, so a wrapper listed twice is checked and
            // reported once.
            if (checked.insert(wrapper).second) CheckAnimation(*wrapper, CHARACTER_NEEDS);
        }
    }

    // Expects the wrapper on the partner's own object, not on a child or in a list as for the
    // player.
    void CheckBeloved(const Beloved& b, std::set<const CharacterAnimationController*>& checked) {
        const eng::SceneObject& o = b.Owner();
        if (!b.headTransform) Fail(&o, "Beloved.headTransform is not set");
        const auto* wrapper = o.GetComponent<CharacterAnimationController>();
        if (!wrapper)
            return Fail(&o, "the Beloved needs a CharacterAnimationController on its object");
        if (checked.insert(wrapper).second) CheckAnimation(*wrapper, BELOVED_NEEDS);
    }

    void Run() {
        // Only the count matters here; the returned list is not used.
        ExactlyOne<InputController>("InputController");
        std::set<const CharacterAnimationController*> checked;
        for (const auto* p : ExactlyOne<Player>("Player")) CheckPlayer(*p, checked);
        for (const auto* b : ExactlyOne<Beloved>("Beloved")) CheckBeloved(*b, checked);
        for (const auto* l : ExactlyOne<LevelManager>("LevelManager")) {
            if (!l->trackCollider) Fail(&l->Owner(), "LevelManager.trackCollider is not set");
            if (!l->centerT) Fail(&l->Owner(), "LevelManager.centerT is not set");
        }
        // Unlike the objects above, cameras may be of any number, including none.
        for (const auto* c : built_.ComponentsOfType<Utils::CameraFollow>())
            if (!c->belovedLookAt) Fail(&c->Owner(), "CameraFollow.belovedLookAt is not set");
        // Has to follow the player and partner checks: run earlier, it would mark their wrappers
        // as checked after asking only for Idle.
        for (const auto* w : built_.ComponentsOfType<CharacterAnimationController>())
            if (checked.insert(w).second) CheckAnimation(*w, ANY_WRAPPER_NEEDS);
        eng::CheckAnimationPaths(built_, problems_);
    }

private:
    const eng::BuildResult& built_;
    eng::Problems& problems_;
};

}  // namespace

void ValidateRun(const eng::BuildResult& built, eng::Problems& problems) {
    Checker(built, problems).Run();
}

}  // namespace Core
