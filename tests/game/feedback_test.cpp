// Feedback on the run's events, watched through a whole level with the bot: rate steps
// and coins raise floating texts, the in-run counter follows the balance, passed gates
// and walls sink, and the win counts its reward up to what the balance gained.
#include <gtest/gtest.h>

#include <glm/gtx/string_cast.hpp>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/game_manager.hpp"
#include "game/core/money_system.hpp"
#include "game/feedback/camera_shake.hpp"
#include "game/feedback/reward_count_up.hpp"
#include "game/feedback/run_coin_counter.hpp"
#include "game/feedback/run_feedback.hpp"
#include "game/feedback/sink_when_passed.hpp"
#include "tests/game/booted_world.hpp"

namespace {

TEST(RunFeedback, EveryEventOfALevelShowsAndTheWinCountsItsReward) {
    eng::test::BootedWorld booted(5, {540, 960});
    eng::World& world = booted.world;
    ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
    booted.StartBot();

    std::set<std::string> floated;
    int balanceAtFinish = -1, counterMismatches = 0, counterChecks = 0;
    Feedback::RewardCountUp* reward = nullptr;
    int sunkAtFinish = 0, sinkers = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        world.Frame(1 / 60.f);
        auto* gm = Core::GameManager::Instance();
        auto* money = Core::MoneySystem::Instance();
        ASSERT_TRUE(gm && money);
        for (auto* t : world.FindObjectsOfType<eng::Text>())
            if (t->Owner().Name() == "FloatingText") floated.insert(t->text);
        if (auto* counter = world.FindObjectOfType<Feedback::RunCoinCounter>()) {
            ++counterChecks;
            counterMismatches += counter->text->text != std::to_string(money->Money());
        }
        if (gm->State() == Core::GameState::Finish && balanceAtFinish < 0) {
            balanceAtFinish = money->Money();
            for (auto* s : world.FindObjectsOfType<Feedback::SinkWhenPassed>()) {
                ++sinkers;
                sunkAtFinish += s->Sunk();
            }
        }
        if (gm->State() == Core::GameState::Win) {
            reward = world.FindObjectOfType<Feedback::RewardCountUp>();
            // Long enough for the count to end.
            for (int i = 0; i < 120; ++i) world.Frame(1 / 60.f);
            break;
        }
    }
    EXPECT_TRUE(floated.count("+1")) << "no floating +1 for a coin or a rate step up";
    EXPECT_GT(counterChecks, 100);
    EXPECT_EQ(counterMismatches, 0) << "the in-run counter did not follow the balance";
    // Every gate pair and wall on the track lies before the finish line, passed by then.
    EXPECT_GT(sinkers, 4);
    EXPECT_EQ(sunkAtFinish, sinkers) << "passed gates or walls were left standing";
    ASSERT_TRUE(reward) << "the level was not won";
    EXPECT_EQ(reward->Reward(), Core::MoneySystem::Instance()->Money() - balanceAtFinish);
    EXPECT_EQ(reward->Reward(), 300);  // love
    EXPECT_EQ(reward->text->text, "+300");
    EXPECT_TRUE(reward->text->Owner().ActiveInHierarchy());
}

// Every floating text of a played level, each course as it rises: the steps it takes from
// where it appears, and the fields it starts with.
struct TextStep {
    glm::vec3 offset, scale;
    glm::vec4 color;
    glm::vec2 placement;  // local position less the anchored one: the layout's view
    bool operator==(const TextStep&) const = default;
};
struct TextCourse {
    std::string kind;
    std::string fields;  // every other field of the two components, as first seen
    glm::vec3 start;
    std::vector<TextStep> steps;
    bool madeAgain = false;  // its text object had shown an earlier text
};
struct FollowedTexts {
    std::vector<TextCourse> courses;
    int staleHandles = 0;  // reads of a gone text's handle that saw it alive
};

// The bot plays the level until it is won.
FollowedTexts FollowFloatingTexts(eng::test::BootedWorld& booted) {
    eng::World& world = booted.world;
    booted.StartBot();
    FollowedTexts out;
    std::vector<TextCourse>& courses = out.courses;
    std::map<const eng::Text*, size_t> showing;  // text -> its course
    std::set<const eng::Text*> seenBefore;
    std::map<const eng::Text*, eng::Ref<eng::Text>> handles;  // taken as each course starts
    std::vector<eng::Ref<eng::Text>> gone;                    // handles to texts that have gone
    for (int frame = 0; frame < 60 * 60; ++frame) {
        world.Frame(1 / 60.f);
        std::map<const eng::Text*, size_t> now;
        for (auto* t : world.FindObjectsOfType<eng::Text>()) {
            if (t->Owner().Name() != "FloatingText") continue;
            auto* rt = t->Owner().GetComponent<eng::RectTransform>();
            EXPECT_TRUE(rt);
            if (!rt) return out;
            eng::Transform& tr = t->GetTransform();
            auto it = showing.find(t);
            size_t course;
            if (it == showing.end()) {
                course = courses.size();
                std::ostringstream fields;
                fields << t->fontSize << " " << static_cast<int>(t->alignment) << " "
                       << t->raycastTarget << " " << t->maxWidth << " " << t->outlineWidth << " "
                       << glm::to_string(t->outlineColor) << " " << glm::to_string(t->shadowColor)
                       << " " << glm::to_string(t->shadowOffset) << " "
                       << glm::to_string(rt->anchorMin) << glm::to_string(rt->anchorMax)
                       << glm::to_string(rt->sizeDelta) << glm::to_string(rt->pivot) << " "
                       << t->Owner().Tag() << " " << t->Owner().Components().size();
                courses.push_back({t->text + " " + glm::to_string(glm::vec3(t->color)),
                                   fields.str(),
                                   tr.Position(),
                                   {},
                                   seenBefore.count(t) > 0});
                handles[t] = eng::Ref<eng::Text>(t);
            } else {
                course = it->second;
            }
            TextCourse& c = courses[course];
            c.steps.push_back({tr.Position() - c.start, tr.LocalScale(), t->color,
                               glm::vec2(tr.LocalPosition()) - rt->anchoredPosition});
            now[t] = course;
        }
        for (const auto& [t, course] : showing)
            if (!now.count(t)) {
                seenBefore.insert(t);
                gone.push_back(handles[t]);
            }
        showing = std::move(now);
        for (const auto& h : gone) out.staleHandles += static_cast<bool>(h);
        if (Core::GameManager::Instance()->State() == Core::GameState::Win) break;
    }
    return out;
}

// Two courses of the same kind are the same course, step for step.
void ExpectSameCourse(const TextCourse& c, const TextCourse& ref) {
    EXPECT_EQ(c.fields, ref.fields) << c.kind;
    const size_t n = std::min(c.steps.size(), ref.steps.size());
    for (size_t i = 0; i < n; ++i) {
        const TextStep &a = c.steps[i], &b = ref.steps[i];
        EXPECT_NEAR(glm::length(a.offset - b.offset), 0, 1e-3f) << c.kind << " step " << i;
        EXPECT_NEAR(glm::length(a.scale - b.scale), 0, 1e-5f) << c.kind << " step " << i;
        EXPECT_NEAR(glm::length(a.color - b.color), 0, 1e-5f) << c.kind << " step " << i;
        EXPECT_NEAR(glm::length(a.placement - b.placement), 0, 1e-3f) << c.kind << " step " << i;
    }
}

// A floating text that has risen and gone is made again for the next one: every text of
// a kind (the same words and colour) runs the same course from where it appears, whether
// it is a new object or one made again, and handles to the old one read as gone.
TEST(RunFeedback, AFloatingTextMadeAgainRunsTheCourseOfANewOne) {
    eng::test::BootedWorld booted(5, {540, 960});
    ASSERT_TRUE(booted.boot.ok) << booted.boot.error;
    FollowedTexts followed = FollowFloatingTexts(booted);
    using Course = TextCourse;
    const std::vector<Course>& courses = followed.courses;
    const int staleHandles = followed.staleHandles;
    // A handle to a text that has gone must read as gone in every frame after, also once
    // its object rises again as a new text.
    EXPECT_EQ(staleHandles, 0) << "a handle to a gone text saw the one made again";
    std::map<std::string, const Course*> firstNew;
    int madeAgain = 0, compared = 0;
    for (const Course& c : courses)
        if (!c.madeAgain && !firstNew.count(c.kind) && c.steps.size() > 40) firstNew[c.kind] = &c;
    for (const Course& c : courses) {
        if (!c.madeAgain) continue;
        ++madeAgain;
        auto it = firstNew.find(c.kind);
        if (it == firstNew.end()) continue;
        const Course& ref = *it->second;
        ExpectSameCourse(c, ref);
        compared += std::min(c.steps.size(), ref.steps.size()) > 40;
    }
    EXPECT_GT(madeAgain, 3) << "no floating text was made again";
    EXPECT_GT(compared, 3) << "too few texts made again ran long enough to compare";
}

// The texts built at the start of a level (so that its first pickups build none) run the
// course of texts built new when they rise: a world that builds none ahead, played the
// same way, gives the courses to compare with.
TEST(RunFeedback, TextsMadeAheadRunTheCourseOfNewOnes) {
    // One world at a time: the game's singletons follow the world being played.
    auto play = [](bool buildNew, size_t& madeAhead) {
        eng::test::BootedWorld booted(5, {540, 960});
        EXPECT_TRUE(booted.boot.ok) << booted.boot.error;
        auto* feedback = booted.world.FindObjectOfType<Feedback::RunFeedback>();
        EXPECT_TRUE(feedback);
        if (!booted.boot.ok || !feedback) return FollowedTexts{};
        if (buildNew) feedback->textsMadeAhead = 0;
        FollowedTexts followed = FollowFloatingTexts(booted);
        madeAhead = feedback->TextsMadeAhead();
        return followed;
    };
    size_t builtAhead = 99, keptAhead = 0;
    FollowedTexts built = play(true, builtAhead);
    FollowedTexts kept = play(false, keptAhead);
    EXPECT_EQ(builtAhead, 0u);
    ASSERT_GT(keptAhead, 0u);
    EXPECT_EQ(kept.staleHandles, 0);

    // The two runs are the same run: the same texts, in the same order.
    ASSERT_EQ(kept.courses.size(), built.courses.size());
    int compared = 0;
    for (size_t i = 0; i < kept.courses.size(); ++i) {
        const TextCourse &c = kept.courses[i], &ref = built.courses[i];
        ASSERT_EQ(c.kind, ref.kind) << "text " << i;
        EXPECT_EQ(c.steps.size(), ref.steps.size()) << c.kind << " text " << i;
        EXPECT_NEAR(glm::length(c.start - ref.start), 0, 1e-3f) << c.kind << " text " << i;
        ExpectSameCourse(c, ref);
        compared += !ref.madeAgain && c.steps.size() > 40;
    }
    // The first texts of the fresh world were built new; in the other, made ahead.
    EXPECT_GT(compared, 3) << "too few texts built new to compare with";
}
}  // namespace

namespace {

// A shake moves the camera around where the follow puts it and leaves it there: the
// follow itself never sees the offset, so a shaken run ends where an unshaken one does.
TEST(CameraShake, ShakesAroundTheFollowedPositionAndLeavesNoDrift) {
    auto run = [](bool shake) {
        eng::test::BootedWorld booted(3, {540, 960}, "Level 1", /*touch=*/false);
        eng::World& world = booted.world;
        EXPECT_TRUE(booted.boot.ok) << booted.boot.error;
        for (int i = 0; i < 400; ++i) world.Frame(1 / 60.f);
        auto* s = world.FindObjectOfType<Feedback::CameraShake>();
        EXPECT_TRUE(s);
        if (!s) return std::pair{glm::vec3(0), 0.0f};
        if (shake) s->Shake(0.5f, 0.3f);
        float widest = 0;
        glm::vec3 before = s->GetTransform().Position();
        for (int i = 0; i < 10; ++i) {
            world.Frame(1 / 60.f);
            widest = std::max(widest, glm::length(s->GetTransform().Position() - before));
        }
        EXPECT_EQ(s->Shaking(), shake);
        for (int i = 0; i < 60; ++i) world.Frame(1 / 60.f);
        EXPECT_FALSE(s->Shaking());
        return std::pair{s->GetTransform().Position(), widest};
    };
    auto [still, stillMove] = run(false);
    auto [shaken, shakenMove] = run(true);
    EXPECT_LT(stillMove, 0.01f);  // waiting to start: the camera rests
    EXPECT_GT(shakenMove, 0.1f);
    EXPECT_NEAR(glm::distance(still, shaken), 0, 1e-4f);
}

}  // namespace
