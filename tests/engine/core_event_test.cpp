// Event<Args...>: subscription by (object, method) and the snapshot raise.
#include <gtest/gtest.h>

#include "engine/event/event.hpp"
#include "engine/log/log.hpp"
#include "engine/loop/world.hpp"
#include "tests/engine/core_probe.hpp"

namespace {

std::vector<std::string> calls;

struct Listener : eng::Component {
    std::string name;
    eng::Event<int>* event = nullptr;
    std::function<void()> during;
    void OnValue(int v) {
        calls.push_back(name + ":" + std::to_string(v));
        if (during) during();
    }
    void OnOther(int v) { calls.push_back(name + "/other:" + std::to_string(v)); }
};

class CoreEvent : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    Listener* Make(const std::string& name) {
        auto* l = world.CreateObject(name)->AddComponent<Listener>();
        l->name = name;
        l->event = &event;
        return l;
    }
    std::string Calls() {
        std::string s = coretest::Joined(calls);
        calls.clear();
        return s;
    }
    eng::World world;
    eng::Event<int> event;
};

TEST_F(CoreEvent, SubscribersAreNamedByObjectAndMethod) {
    Listener* a = Make("a");
    Listener* b = Make("b");
    EXPECT_FALSE(event.HasSubscribers());
    event.Add(a, &Listener::OnValue);
    event.Add(a, &Listener::OnOther);
    event.Add(b, &Listener::OnValue);
    event.Raise(1);
    EXPECT_EQ(Calls(), "a:1 a/other:1 b:1");
    event.Remove(a, &Listener::OnValue);  // only this pair goes
    event.Raise(2);
    EXPECT_EQ(Calls(), "a/other:2 b:2");
    event.Remove(b, &Listener::OnOther);  // never added: nothing changes
    event.Remove(a, &Listener::OnOther);
    event.Remove(b, &Listener::OnValue);
    EXPECT_FALSE(event.HasSubscribers());
    event.Raise(3);
    EXPECT_EQ(Calls(), "");
}

TEST_F(CoreEvent, RaiseCallsTheListAsItStoodWhenItBegan) {
    Listener* first = Make("first");
    Listener* second = Make("second");
    Listener* third = Make("third");
    Listener* late = Make("late");
    event.Add(first, &Listener::OnValue);
    event.Add(second, &Listener::OnValue);
    event.Add(third, &Listener::OnValue);
    // The first subscriber adds a newcomer and removes the third, which has not been
    // reached yet; the second removes itself.
    first->during = [&] {
        event.Add(late, &Listener::OnValue);
        event.Remove(third, &Listener::OnValue);
    };
    second->during = [&] { event.Remove(second, &Listener::OnValue); };
    event.Raise(1);
    EXPECT_EQ(Calls(), "first:1 second:1 third:1") << "the newcomer waits for the next raise";
    first->during = nullptr;
    event.Raise(2);
    EXPECT_EQ(Calls(), "first:2 late:2") << "the removed ones are gone for good";
}

TEST_F(CoreEvent, DestroyedSubscriberIsSkipped) {
    Listener* a = Make("a");
    Listener* b = Make("b");
    event.Add(a, &Listener::OnValue);
    event.Add(b, &Listener::OnValue);
    world.Destroy(&a->Owner());
    event.Raise(1);
    EXPECT_EQ(Calls(), "a:1 b:1") << "destruction waits for the end of the frame";
    world.Frame(0.01f);
    eng::LogCapture log;
    event.Raise(2);
    EXPECT_EQ(Calls(), "b:2");
    EXPECT_EQ(event.SubscriberCount(), 1u) << "the dead entry is dropped";
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "destroyed without unsubscribing"));
}

TEST_F(CoreEvent, SubscriberDestroyedDuringTheRaiseIsNotCalled) {
    Listener* killer = Make("killer");
    Listener* victim = Make("victim");
    event.Add(killer, &Listener::OnValue);
    event.Add(victim, &Listener::OnValue);
    killer->during = [&] { world.DestroyImmediate(&victim->Owner()); };
    event.Raise(1);
    EXPECT_EQ(Calls(), "killer:1");
}

TEST_F(CoreEvent, FailingSubscriberDoesNotStopTheOthers) {
    Listener* a = Make("a");
    Listener* b = Make("b");
    event.Add(a, &Listener::OnValue);
    event.Add(b, &Listener::OnValue);
    a->during = [] { throw std::runtime_error("boom"); };
    eng::LogCapture log;
    event.Raise(7);
    EXPECT_EQ(Calls(), "a:7 b:7");
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "boom"));
}

TEST_F(CoreEvent, FreeCallbacksByToken) {
    eng::Event<> plain;
    int hits = 0;
    uint64_t t1 = plain.Add([&] { hits += 1; });
    plain.Add([&] { hits += 10; });
    plain.Raise();
    plain.Remove(t1);
    plain.Raise();
    EXPECT_EQ(hits, 21);
}

TEST_F(CoreEvent, NestedRaisesEachCallTheListAsItStoodWhenTheyBegan) {
    Listener* a = Make("a");
    Listener* b = Make("b");
    Listener* c = Make("c");
    Listener* late = Make("late");
    event.Add(a, &Listener::OnValue);
    event.Add(b, &Listener::OnValue);
    event.Add(c, &Listener::OnValue);
    // The outer raise starts two more; the first adds a newcomer (its list is replaced while
    // the outer one still walks it), the second removes b (a copy made while the outer
    // raise's list must stay as it is).
    int step = 0;
    a->during = [&] {
        switch (step++) {
            case 0:
                event.Raise(2);
                event.Raise(3);
                break;
            case 1:
                event.Add(late, &Listener::OnValue);
                break;
            case 2:
                event.Remove(b, &Listener::OnValue);
                break;
        }
    };
    event.Raise(1);
    EXPECT_EQ(Calls(), "a:1 a:2 b:2 c:2 a:3 b:3 c:3 late:3 b:1 c:1");
    event.Raise(4);
    EXPECT_EQ(Calls(), "a:4 c:4 late:4");
    EXPECT_EQ(event.SubscriberCount(), 3u);
}

// Changes made while no raise runs are made on the list itself: no subscriber is copied,
// however often one comes and goes (a copy of the list per change was the cost before).
TEST_F(CoreEvent, ChangesOutsideARaiseCopyNoSubscriber) {
    struct Counted {
        int* copies;
        std::string* out;
        const char* name;
        Counted(int* c, std::string* o, const char* n) : copies(c), out(o), name(n) {}
        Counted(const Counted& o) : copies(o.copies), out(o.out), name(o.name) { ++*copies; }
        Counted(Counted&&) = default;
        void operator()() const { *out += name; }
    };
    eng::Event<> plain;
    int copies = 0;
    std::string out;
    auto make = [&](const char* name) {
        return std::function<void()>(Counted(&copies, &out, name));
    };
    plain.Add(make("a"));
    plain.Add(make("b"));
    for (int i = 0; i < 50; ++i) plain.Remove(plain.Add(make("x")));
    EXPECT_EQ(copies, 0);
    plain.Raise();
    EXPECT_EQ(out, "ab") << "the same subscribers, in the same order";
    // An emptied list reads as none and fills again.
    plain.Clear();
    plain.Remove(plain.Add(make("c")));
    EXPECT_FALSE(plain.HasSubscribers());
    plain.Add(make("d"));
    plain.Raise();
    EXPECT_EQ(out, "abd");
    EXPECT_EQ(copies, 0);
}

}  // namespace
