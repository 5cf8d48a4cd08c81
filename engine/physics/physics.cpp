#include "engine/physics/physics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"

namespace eng {

struct Physics::Entry {
    float minZ, maxZ;
    Bounds bounds;
    Collider* collider;
    const SceneObject* body;  // the object whose rigid body carries it, or null
    uint64_t id;
    bool trigger;
};

Physics::Physics(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(Phase::FixedStep, [this] { TriggerPass(); });
}

Physics::~Physics() { world_.RemovePhaseHook(hook_); }

void Physics::Register(Collider* c) {
    if (!c || c->id_ != 0) return;
    c->id_ = nextId_++;
    c->slot_ = colliders_.size();
    colliders_.push_back(c);
}

void Physics::Unregister(Collider* c) {
    if (!c || c->id_ == 0) return;
    // The list's order does not matter (the pass sorts), so the last one fills the gap.
    size_t slot = c->slot_;
    if (slot < colliders_.size() && colliders_[slot] == c) {
        colliders_[slot] = colliders_.back();
        colliders_[slot]->slot_ = slot;
        colliders_.pop_back();
    }
    c->id_ = 0;
}

void Physics::RegisterBody(RigidBody* body) {
    if (body && std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end())
        bodies_.push_back(body);
}

void Physics::UnregisterBody(RigidBody* body) { std::erase(bodies_, body); }

const SceneObject* Physics::BodyOf(const Collider& c) const {
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        const SceneObject* o = &t->Object();
        for (const RigidBody* b : bodies_)
            if (&b->Owner() == o) return o;
    }
    return nullptr;
}

void Physics::SortEntries() {
    auto less = [](const Entry& x, const Entry& y) {
        return x.minZ != y.minZ ? x.minZ < y.minZ : x.id < y.id;
    };
    // Insertion sort: linear on the nearly sorted list of a running game. When a lot has
    // changed (a scene just loaded), it gives up and sorts from scratch.
    const size_t budget = 8 * entries_.size() + 64;
    size_t moves = 0;
    for (size_t i = 1; i < entries_.size() && moves <= budget; ++i) {
        Entry e = entries_[i];
        size_t j = i;
        for (; j > 0 && less(e, entries_[j - 1]); --j, ++moves) entries_[j] = entries_[j - 1];
        entries_[j] = e;
    }
    if (moves > budget) std::sort(entries_.begin(), entries_.end(), less);
}

bool Physics::Live(const Ref<Collider>& ref, uint64_t id) const {
    const Collider* c = ref.Get();
    if (!c || c->id_ != id || !c->Enabled()) return false;
    const SceneObject& o = c->Owner();
    return o.IsAlive() && o.ActiveInHierarchy() && !o.DestroyRequested();
}

void Physics::Gather(std::vector<Pair>& current) {
    entries_.clear();
    idle_.clear();
    for (Collider* c : colliders_) {
        const SceneObject& o = c->Owner();
        const SceneObject* body = nullptr;
        bool takesPart = !o.DestroyRequested() && o.ActiveInHierarchy() && c->Enabled();
        if (takesPart) {
            body = bodies_.empty() ? nullptr : BodyOf(*c);
            // A collider that is neither a trigger nor on a body can never make a pair.
            takesPart = c->isTrigger || body;
        }
        Bounds b;
        if (takesPart) {
            b = c->WorldBounds();
            glm::vec3 lo = b.Min(), hi = b.Max();
            takesPart = std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
        }
        if (!takesPart) {
            idle_.push_back(c);
            continue;
        }
        entries_.push_back({b.Min().z, b.Max().z, b, c, body, c->id_, c->isTrigger});
    }
    SortEntries();
    // Keep the list in this order: on a track most things stay put, so the next pass
    // finds it almost sorted.
    size_t k = 0;
    for (const Entry& e : entries_) {
        colliders_[k] = e.collider;
        e.collider->slot_ = k++;
    }
    for (Collider* c : idle_) {
        colliders_[k] = c;
        c->slot_ = k++;
    }

    // Sweep along z: each entry meets only those still open when it starts.
    active_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        std::erase_if(active_, [&](size_t j) { return entries_[j].maxZ < e.minZ; });
        for (size_t j : active_) {
            const Entry& f = entries_[j];
            const bool eIsTrigger = e.trigger && f.body;  // e the volume, f the body
            const bool fIsTrigger = f.trigger && e.body;
            if (!eIsTrigger && !fIsTrigger) continue;
            if (&e.collider->Owner() == &f.collider->Owner()) continue;
            if (e.body && e.body == f.body) continue;
            if (!e.bounds.Intersects(f.bounds) || !e.collider->Overlaps(*f.collider)) continue;
            const Entry* trig = &e;
            const Entry* other = &f;
            if (!eIsTrigger || (fIsTrigger && f.id < e.id)) std::swap(trig, other);
            current.push_back({trig->id, other->id, Ref<Collider>(trig->collider),
                               Ref<Collider>(other->collider)});
        }
        active_.push_back(i);
    }
    std::sort(current.begin(), current.end());
}

namespace {

void Call(Component* c, Collider& other, int kind) {
    static const char* NAMES[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    try {
        if (kind == 0)
            c->OnTriggerEnter(other);
        else if (kind == 1)
            c->OnTriggerStay(other);
        else
            c->OnTriggerExit(other);
    } catch (const std::exception& e) {
        std::string type(c->TypeName());
        Log::Error(c->Name() + (type.empty() ? "" : " (" + type + ")") + " " + NAMES[kind] + ": " +
                   e.what());
    }
}

}  // namespace

bool Physics::Deliver(const Pair& p, Report kind) {
    auto bothLive = [&] { return Live(p.trigger, p.a) && Live(p.other, p.b); };
    if (!bothLive()) return false;
    const int k = kind == Report::Enter ? 0 : kind == Report::Stay ? 1 : 2;
    const Ref<Collider> sides[2][2] = {{p.trigger, p.other}, {p.other, p.trigger}};
    std::vector<Ref<Component>> targets;
    for (const auto& side : sides) {
        // A report may add components; the list is taken as it stood.
        targets.clear();
        for (const auto& c : side[0]->Owner().Components()) targets.emplace_back(c.get());
        for (const auto& t : targets) {
            if (!bothLive()) return false;
            Component* c = t.Get();
            if (!c || !c->Enabled()) continue;
            Call(c, *side[1], k);
        }
    }
    return bothLive();
}

void Physics::TriggerPass() {
    if (inPass_) return;  // a report that asks for a pass gets none inside this one
    inPass_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inPass_};

    // Everything is gathered before anything is delivered: reports may move, create or
    // destroy objects, and that must not change this pass's set.
    std::vector<Pair> current;
    Gather(current);
    std::vector<Pair> previous = std::move(pairs_);
    pairs_.clear();

    std::vector<const Pair*> exits;
    std::vector<bool> isNew(current.size(), true);
    for (size_t i = 0, j = 0; i < previous.size();) {
        if (j == current.size() || previous[i] < current[j]) {
            exits.push_back(&previous[i++]);
        } else if (current[j] < previous[i]) {
            ++j;
        } else {
            isNew[j++] = false;
            ++i;
        }
    }

    for (const Pair* p : exits) Deliver(*p, Report::Exit);
    pairs_.reserve(current.size());
    for (size_t j = 0; j < current.size(); ++j)
        if (Deliver(current[j], isNew[j] ? Report::Enter : Report::Stay))
            pairs_.push_back(current[j]);
}

}  // namespace eng
