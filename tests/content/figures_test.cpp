// The jointed figures of the character and the partner: every state of each controller
// moves every form, the run cycle swings the feet in turn at the pace of the run, and
// the finish acts out what the mood says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/data/builder.hpp"
#include "engine/data/prefab.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/render/render.hpp"
#include "game/boot.hpp"
#include "game/core/beloved.hpp"
#include "game/core/player.hpp"
#include "game/tools/validate.hpp"

namespace {

const char* FORMS[] = {"Ape", "CroMagnon", "Classical", "Knight", "Gentleman", "Hipster"};
const char* STATES[] = {"Idle", "Running", "Walking", "Kissing", "Dying",
                        "Win",  "Lose",    "Angry",   "Waving",  "Hugging"};

struct Figure {
    const char* prefab;
    eng::Transform* rig = nullptr;          // the object holding the six forms
    std::vector<eng::Animator*> animators;  // every animator that poses the rig
};

class Figures : public ::testing::Test {
protected:
    eng::World world;
    Figure figures[2] = {{"player", nullptr, {}}, {"beloved", nullptr, {}}};

    void SetUp() override {
        auto boot = Game::Boot(world, "Level 1");
        ASSERT_TRUE(boot.ok) << boot.error;
        world.Step(1.0f);  // past the start-up form change
        auto* player = world.FindObjectOfType<Core::Player>();
        auto* beloved = world.FindObjectOfType<Core::Beloved>();
        ASSERT_TRUE(player && beloved);
        for (Figure& f : figures) {
            eng::SceneObject& root =
                f.prefab == std::string("player") ? player->Owner() : beloved->Owner();
            f.rig = root.GetTransform().Find("Model");
            ASSERT_NE(f.rig, nullptr) << f.prefab;
            for (eng::SceneObject* o : AllUnder(root))
                if (auto* a = o->GetComponent<eng::Animator>()) {
                    a->playBlend = 0;
                    f.animators.push_back(a);
                }
            ASSERT_FALSE(f.animators.empty()) << f.prefab;
        }
    }

    static std::vector<eng::SceneObject*> AllUnder(eng::SceneObject& root) {
        std::vector<eng::SceneObject*> out{&root};
        for (size_t i = 0; i < out.size(); ++i)
            for (eng::Transform* c : out[i]->GetTransform().Children()) out.push_back(&c->Object());
        return out;
    }

    // Shows one form alone and puts every animator of the figure into `state`.
    void Pose(Figure& f, const char* form, const char* state) {
        for (eng::Transform* c : f.rig->Children())
            c->Object().SetActive(c->Object().Name() == form || c->Object().Name() == "UpperBody");
        // A pending trigger (the wrappers set Idle when created) would take over.
        for (eng::Animator* a : f.animators) {
            for (const std::string& t : a->Controller()->triggers) a->ResetTrigger(t);
            a->Play(state);
        }
    }

    // Local transforms of every object under a form, in a fixed order.
    static std::vector<glm::mat4> Locals(eng::Transform& form) {
        std::vector<glm::mat4> out;
        for (eng::SceneObject* o : AllUnder(form.Object())) {
            const eng::Transform& t = o->GetTransform();
            out.push_back(glm::translate(glm::mat4(1), t.LocalPosition()) *
                          glm::mat4_cast(t.LocalRotation()));
        }
        return out;
    }

    static float Distance(const std::vector<glm::mat4>& a, const std::vector<glm::mat4>& b) {
        float most = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    most = std::max(most, std::abs(a[i][c][r] - b[i][c][r]));
        return most;
    }
};

TEST_F(Figures, EveryStateMovesEveryFormOfBothCharacters) {
    for (Figure& f : figures)
        for (const char* form : FORMS) {
            eng::Transform* shape = f.rig->Find(form);
            ASSERT_NE(shape, nullptr) << f.prefab << " has no form " << form;
            // The rest pose: the standing pose of an idle state at its start would still
            // breathe, so compare each state with the pose the prefab was built in.
            Pose(f, form, "Idle");
            for (const char* state : STATES) {
                Pose(f, form, state);
                world.Frame(0.0f);
                const auto start = Locals(*shape);
                float moved = 0;
                for (int i = 0; i < 30; ++i) {
                    world.Frame(0.05f);
                    moved = std::max(moved, Distance(start, Locals(*shape)));
                }
                EXPECT_GT(moved, 0.02f) << f.prefab << " " << form << " stands still in " << state;
            }
        }
}

TEST_F(Figures, TheRunCycleSwingsTheFeetInTurnAtThePaceOfTheRun) {
    const float moveSpeed = world.FindObjectOfType<Core::Player>()->moveSpeed;
    Figure& f = figures[0];
    // The hipster rides a scooter and glides.
    for (const char* form : {"Ape", "CroMagnon", "Classical", "Knight", "Gentleman"}) {
        Pose(f, form, "Running");
        world.Frame(0.0f);
        eng::Transform* footL = f.rig->Find(std::string(form) + "/Hips/ThighL/ShinL/FootL");
        eng::Transform* footR = f.rig->Find(std::string(form) + "/Hips/ThighR/ShinR/FootR");
        ASSERT_TRUE(footL && footR) << form;
        float leftAhead = 0, rightAhead = 0;
        int changes = 0;
        bool lastLeft = false;
        std::vector<float> plantedSpeeds;
        glm::vec3 prevLow{0};
        const float dt = 1.0f / 60;
        for (int i = 0; i <= 40; ++i) {  // one 0.66 s cycle
            const glm::vec3 l = footL->Position(), r = footR->Position();
            const float ahead = l.z - r.z;
            leftAhead = std::max(leftAhead, ahead);
            rightAhead = std::max(rightAhead, -ahead);
            if (i > 0 && (ahead > 0) != lastLeft && std::abs(ahead) > 0.05f) ++changes;
            if (std::abs(ahead) > 0.05f) lastLeft = ahead > 0;
            // The lower foot is the one on the ground: it should move back as fast as
            // the body moves forward, or it skates.
            const glm::vec3 low = l.y < r.y ? l : r;
            if (i > 0 && low.y < 0.12f) plantedSpeeds.push_back((prevLow.z - low.z) / dt);
            prevLow = low;
            world.Frame(dt);
        }
        EXPECT_GT(leftAhead, 0.3f) << form;
        EXPECT_GT(rightAhead, 0.3f) << form;
        EXPECT_GE(changes, 2) << form << ": the feet should pass each other twice a cycle";
        ASSERT_FALSE(plantedSpeeds.empty()) << form << ": no foot ever reaches the ground";
        std::sort(plantedSpeeds.begin(), plantedSpeeds.end());
        const float median = plantedSpeeds[plantedSpeeds.size() / 2];
        EXPECT_NEAR(median, moveSpeed, moveSpeed * 0.25f)
            << form << ": a planted foot sweeps back at " << median << " m/s";
    }
}

}  // namespace

namespace {

TEST_F(Figures, AChangeOfFormDissolvesTheWholeFigureAndBothFormsTakeOnePose) {
    auto* player = world.FindObjectOfType<Core::Player>();
    Figure& f = figures[0];
    for (eng::Transform* c : f.rig->Children())
        c->Object().SetActive(c->Object().Name() == "UpperBody");
    f.rig->Find("Knight")->Object().SetActive(true);
    for (eng::Animator* a : f.animators) a->Play("Idle");
    player->SetEvolutionRate(0.5f);  // Knight, at once or animated
    world.Step(1.0f);
    player->SetEvolutionRate(0.7f);  // Gentleman: a cross-dissolve of 0.5 s
    world.Step(0.2f);
    const int id = Core::FormShape::PulsationValue();
    for (const char* form : {"Knight", "Gentleman"}) {
        eng::SceneObject& shape = f.rig->Find(form)->Object();
        ASSERT_TRUE(shape.ActiveInHierarchy()) << form << " should show during the change";
        auto meshes = shape.GetComponentsInChildren<eng::MeshRenderer>();
        ASSERT_GT(meshes.size(), 10u) << form;
        const float first = meshes[0]->material.GetFloat(id, -1);
        EXPECT_GT(first, 0.0f) << form;
        EXPECT_LT(first, 1.0f) << form;
        for (auto* m : meshes)
            EXPECT_EQ(m->material.GetFloat(id, -1), first) << form << " " << m->Name();
    }
    // Both figures stand in the same pose while they cross.
    for (const char* joint : {"Hips/Torso", "Hips/Torso/ArmL", "Hips/ThighR/ShinR"}) {
        const glm::quat a = f.rig->Find(std::string("Knight/") + joint)->LocalRotation();
        const glm::quat b = f.rig->Find(std::string("Gentleman/") + joint)->LocalRotation();
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << joint;
    }
}

}  // namespace

TEST(BrokenTracks, TheValidatorReportsABrokenTrackInTheSceneThatUsesItAndInItsFile) {
    Game::ValidationReport report =
        Game::ValidateContent(std::string(ERADASH_FIXTURES) + "/tracks");
    const std::string fault =
        "anim/bad_key.json: /clips/1/tracks/0/keys/1/0: clip \"Running\", track \"Knight/Hips\": "
        "key "
        "time 0.9 s is past the clip's length (0.66 s)";
    EXPECT_EQ(
        report.problems.Report(),
        "scenes/Broken track.json: /objects/6/childOverrides/Model/override/Animator/controller: " +
            fault + "\n" + fault + "\n");
}
