#include "engine/physics/physics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"

namespace eng {

namespace {

// An index entry may be at most this long along z; longer ones (a time zone along
// the whole track) are few and go in a list of their own, so that one long volume does
// not widen every look-up.
constexpr float MAX_ENTRY_LENGTH = 24.0f;
// Loose entries are folded back into the index when there are more than this.
constexpr size_t MAX_LOOSE = 32;

bool Finite(const Bounds& b) {
    glm::vec3 lo = b.Min(), hi = b.Max();
    return std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
}

}  // namespace

Physics::Physics(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(Phase::FixedStep, [this] { TriggerPass(); });
    world_.transformWatcher = this;
    // Room for the components of an object reached by a report, taken with the world rather
    // than the first time a pickup with several of them is touched.
    targetScratch_.reserve(16);
    // The pass's own lists likewise: the first pickups of a level allocate nothing for them.
    constexpr size_t PAIR_ROOM = 64;
    for (auto* list : {&pairs_, &currentScratch_, &previousScratch_}) list->reserve(PAIR_ROOM);
    exitScratch_.reserve(PAIR_ROOM);
    newScratch_.reserve(PAIR_ROOM);
}

Physics::~Physics() {
    if (world_.transformWatcher == this) world_.transformWatcher = nullptr;
    world_.RemovePhaseHook(hook_);
}

// --- registration ----------------------------------------------------------------------

void Physics::Register(Collider* c) {
    if (!c || c->id_ != 0) return;
    c->id_ = nextId_++;
    c->slot_ = colliders_.size();
    colliders_.push_back(c);
    Pend(c);
}

void Physics::Unregister(Collider* c) {
    if (!c || c->id_ == 0) return;
    Unplace(c);
    // The list's order does not matter, so the last one fills the gap.
    size_t slot = c->slot_;
    if (slot < colliders_.size() && colliders_[slot] == c) {
        colliders_[slot] = colliders_.back();
        colliders_[slot]->slot_ = slot;
        colliders_.pop_back();
    }
    c->id_ = 0;
}

void Physics::RegisterBody(RigidBody* body) {
    if (body && std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) {
        bodies_.push_back(body);
        PendAll();  // any collider at or below it now moves with it
    }
}

void Physics::UnregisterBody(RigidBody* body) {
    if (std::erase(bodies_, body)) PendAll();
}

const SceneObject* Physics::BodyOf(const Collider& c) const {
    if (bodies_.empty()) return nullptr;
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        const SceneObject* o = &t->Object();
        for (const RigidBody* b : bodies_)
            if (&b->Owner() == o) return o;
    }
    return nullptr;
}

// --- where each collider is kept ------------------------------------------------------------

void Physics::Watch(Collider* c, bool on) {
    if (c->watching_ == on) return;
    c->watching_ = on;
    if (on)
        c->GetTransform().AddWatch();
    else
        c->GetTransform().RemoveWatch();
}

void Physics::Pend(Collider* c) {
    if (c->place_ == Collider::Home::Pending) return;
    Unplace(c);
    c->place_ = Collider::Home::Pending;
    c->placeSlot_ = pending_.size();
    pending_.push_back(c);
}

void Physics::PendAll() {
    // Placing everyone anew is one sort; it happens when a body comes or goes.
    allPending_ = true;
}

// Takes `c` out of whichever list holds it. Lists without an order fill the gap with
// their last element; the index leaves a hole.
void Physics::Unplace(Collider* c) {
    auto swapOut = [c](auto& list, auto get) {
        size_t slot = c->placeSlot_;
        if (slot >= list.size() || get(list[slot]) != c) return;
        list[slot] = list.back();
        get(list[slot])->placeSlot_ = slot;
        list.pop_back();
    };
    switch (c->place_) {
        case Collider::Home::None:
            break;
        case Collider::Home::Pending:
            swapOut(pending_, [](Collider* x) { return x; });
            break;
        case Collider::Home::Mover:
            swapOut(movers_, [](Collider* x) { return x; });
            break;
        case Collider::Home::Loose:
            swapOut(loose_, [](const Entry& e) { return e.collider; });
            break;
        case Collider::Home::Long:
            swapOut(long_, [](const Entry& e) { return e.collider; });
            break;
        case Collider::Home::Indexed:
            if (c->placeSlot_ < index_.size() && index_[c->placeSlot_].collider == c) {
                index_[c->placeSlot_].collider = nullptr;
                --indexed_;
            }
            break;
    }
    c->place_ = Collider::Home::None;
    Watch(c, false);
}

// Decides where a registered collider goes: a mover, or a static entry (loose until the
// next fold), or nowhere while its bounds are not finite (it is looked at again when
// its transform changes).
void Physics::Place(Collider* c) {
    if (BodyOf(*c)) {
        c->place_ = Collider::Home::Mover;
        c->placeSlot_ = movers_.size();
        movers_.push_back(c);
        return;
    }
    // Watched from here on, so that a move brings it back through Pend.
    Watch(c, true);
    const Transform& t = c->GetTransform();
    const glm::vec3 origin = t.Position();
    float reach = c->Reach();
    Bounds b;
    if (reach >= 0) {
        b.center = origin;
        b.extents = glm::vec3(reach);
    } else {
        b = c->WorldBounds();
    }
    if (!Finite(b)) {
        c->place_ = Collider::Home::None;
        return;
    }
    Entry e{b.Min().z, b.Max().z, c};
    auto& list = e.maxZ - e.minZ > MAX_ENTRY_LENGTH ? long_ : loose_;
    c->place_ = &list == &long_ ? Collider::Home::Long : Collider::Home::Loose;
    c->placeSlot_ = list.size();
    list.push_back(e);
}

// Closes the index's holes and folds the loose entries in: a sort of the loose ones and
// one merge, linear in the index.
void Physics::Reindex() {
    auto less = [](const Entry& x, const Entry& y) {
        return x.minZ != y.minZ ? x.minZ < y.minZ : x.collider->id_ < y.collider->id_;
    };
    std::erase_if(index_, [](const Entry& e) { return !e.collider; });
    std::sort(loose_.begin(), loose_.end(), less);
    const auto middle = static_cast<std::ptrdiff_t>(index_.size());
    index_.insert(index_.end(), loose_.begin(), loose_.end());
    loose_.clear();
    std::inplace_merge(index_.begin(), index_.begin() + middle, index_.end(), less);
    indexMaxLength_ = 0;
    for (size_t i = 0; i < index_.size(); ++i) {
        index_[i].collider->place_ = Collider::Home::Indexed;
        index_[i].collider->placeSlot_ = i;
        indexMaxLength_ = std::max(indexMaxLength_, index_[i].maxZ - index_[i].minZ);
    }
    indexed_ = index_.size();
}

void Physics::Settle() {
    if (allPending_) {
        allPending_ = false;
        for (Collider* c : colliders_) Pend(c);
    }
    for (size_t i = 0; i < pending_.size(); ++i) {
        Collider* c = pending_[i];
        c->place_ = Collider::Home::None;
        Place(c);
    }
    pending_.clear();
    const size_t holes = index_.size() - indexed_;
    if (loose_.size() > MAX_LOOSE || holes > 64 + index_.size() / 4) Reindex();
}

void Physics::OnTransformChanged(Transform& t, bool ownRotationOnly) {
    // A pass that is delivering reports must not see its lists change under it; what
    // moves then is placed before the next pass, like everything else.
    MarkMoved(t, ownRotationOnly);
}

void Physics::MarkMoved(Transform& t, bool ownRotationOnly) {
    // A turn of a root about its own origin keeps its own colliders' reach bounds; a
    // child's turn moves it about its parent, and everything below moves either way.
    if (t.Watched() && (!ownRotationOnly || t.Parent())) {
        for (const auto& comp : t.Object().Components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (c && c->watching_) Pend(c);
        }
    }
    for (Transform* child : t.Children())
        if (child->WatchedBelow()) MarkMoved(*child, false);
}

// --- the pass ------------------------------------------------------------------------------

bool Physics::TakesPart(const Collider& c) const {
    const SceneObject& o = c.Owner();
    return !o.DestroyRequested() && o.ActiveInHierarchy() && c.Enabled();
}

void Physics::TryPair(const Mover& m, Collider* other, const SceneObject* otherBody,
                      std::vector<Pair>& current) {
    const bool mIsTrigger = m.collider->isTrigger && otherBody;  // m the volume
    const bool oIsTrigger = other->isTrigger;                    // m always has a body
    if (!mIsTrigger && !oIsTrigger) return;
    if (!TakesPart(*other)) return;
    if (&m.collider->Owner() == &other->Owner()) return;
    if (otherBody && otherBody == m.body) return;
    const Bounds ob = other->WorldBounds();
    if (!Finite(ob)) return;
    ++tested_;
    if (!m.bounds.Intersects(ob) || !m.collider->Overlaps(*other)) return;
    Collider* trig = m.collider;
    Collider* rest = other;
    if (!mIsTrigger || (oIsTrigger && other->id_ < m.collider->id_)) std::swap(trig, rest);
    current.push_back({trig->id_, rest->id_, Ref<Collider>(trig), Ref<Collider>(rest)});
}

void Physics::Gather(std::vector<Pair>& current) {
    Settle();
    tested_ = 0;
    moverScratch_.clear();
    for (size_t i = 0; i < movers_.size(); ++i) {
        Collider* c = movers_[i];
        const SceneObject* body = BodyOf(*c);
        if (!body) {
            // Re-parented out from under its body: static from the next pass on.
            Pend(c);
            --i;
            continue;
        }
        if (!TakesPart(*c)) continue;
        Bounds b = c->WorldBounds();
        if (!Finite(b)) continue;
        moverScratch_.push_back({b, c, body});
    }
    // Moved statics placed just now are loose; fold them in if there are too many.
    if (loose_.size() > MAX_LOOSE) Reindex();

    for (size_t i = 0; i < moverScratch_.size(); ++i) {
        const Mover& m = moverScratch_[i];
        const float lo = m.bounds.Min().z, hi = m.bounds.Max().z;
        // The index is sorted by near end: entries that can reach `lo` start at most the
        // longest entry's length before it.
        auto first = std::lower_bound(index_.begin(), index_.end(), lo - indexMaxLength_,
                                      [](const Entry& e, float z) { return e.minZ < z; });
        for (auto it = first; it != index_.end() && it->minZ <= hi; ++it)
            if (it->collider && it->maxZ >= lo) TryPair(m, it->collider, nullptr, current);
        for (const auto* list : {&loose_, &long_})
            for (const Entry& e : *list)
                if (e.maxZ >= lo && e.minZ <= hi) TryPair(m, e.collider, nullptr, current);
        // Movers against each other, each pair once.
        for (size_t j = i + 1; j < moverScratch_.size(); ++j) {
            const Mover& o = moverScratch_[j];
            if (o.bounds.Max().z < lo || o.bounds.Min().z > hi) continue;
            TryPair(m, o.collider, o.body, current);
        }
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

bool Physics::Live(const Ref<Collider>& ref, uint64_t id) const {
    const Collider* c = ref.Get();
    if (!c || c->id_ != id || !c->Enabled()) return false;
    const SceneObject& o = c->Owner();
    return o.IsAlive() && o.ActiveInHierarchy() && !o.DestroyRequested();
}

bool Physics::Deliver(const Pair& p, Report kind) {
    auto bothLive = [&] { return Live(p.trigger, p.a) && Live(p.other, p.b); };
    if (!bothLive()) return false;
    const int k = kind == Report::Enter ? 0 : kind == Report::Stay ? 1 : 2;
    const Ref<Collider> sides[2][2] = {{p.trigger, p.other}, {p.other, p.trigger}};
    std::vector<Ref<Component>>& targets = targetScratch_;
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
    std::vector<Pair>& current = currentScratch_;
    current.clear();
    Gather(current);
    std::vector<Pair>& previous = previousScratch_;
    previous.clear();
    std::swap(previous, pairs_);

    std::vector<const Pair*>& exits = exitScratch_;
    exits.clear();
    std::vector<char>& isNew = newScratch_;
    isNew.assign(current.size(), 1);
    for (size_t i = 0, j = 0; i < previous.size();) {
        if (j == current.size() || previous[i] < current[j]) {
            exits.push_back(&previous[i++]);
        } else if (current[j] < previous[i]) {
            ++j;
        } else {
            isNew[j++] = 0;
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
