#include "engine/loop/world.hpp"

#include <algorithm>
#include <cmath>

#include "engine/data/builder.hpp"
#include "engine/log/log.hpp"
#include "engine/resources/resources.hpp"
#include "engine/scene/scene_manager.hpp"

namespace eng {

World* World::current_ = nullptr;

World::World(WorldConfig config) {
    previous_ = current_;
    current_ = this;
    scenes_ = std::make_unique<SceneManager>(*this);
    resources_ = std::make_unique<Resources>(*this);
    if (config.contentRoots.empty())
        content.SetRoots({ContentStore::DefaultRoot()});
    else
        content.SetRoots(config.contentRoots);
    if (config.seeded) random.Seed(config.seed);
    // The lists of what starts and dies in a frame keep their storage from frame to frame;
    // they take a busy frame's room now, so that the first pickups of a level allocate
    // nothing for them.
    constexpr size_t FRAME_ROOM = 64;
    for (auto* list : {&destroyQueue_, &destroying_, &deadObjects_, &deadComponentOwners_})
        list->reserve(FRAME_ROOM);
    for (auto* list :
         {&componentDestroyQueue_, &componentsDestroying_, &pendingStart_, &startBatch_})
        list->reserve(FRAME_ROOM);
    freeing_.reserve(FRAME_ROOM);
    retired_.reserve(FRAME_ROOM);
    dataDir = config.dataDir;
    if (!config.dataDir.empty())
        prefs.Open(std::make_unique<FilePrefsStore>(config.dataDir + "/settings.json"));
}

// Makes this world current during the teardown, so that hooks and service destructors see it and
// not another one. Afterwards the world that was current comes back, or previous_ if that was this
// one.
World::~World() {
    World* saved = current_;
    current_ = this;
    // Objects go first: their OnDestroy may still reach the services.
    std::vector<SceneObject*> roots;
    // Roots are gathered before the first is destroyed, because an OnDestroy may change the object
    // list. Children go with their root.
    for (auto& o : Objects())
        if (!o->GetTransform().Parent() && o->IsAlive()) roots.push_back(o.get());
    for (SceneObject* r : roots) DestroyImmediate(r);
    retired_.clear();
    // Newest first; a service is out of its slot while it is destroyed, and one made
    // during the teardown goes too.
    while (!services_.empty()) {
        auto [slot, service] = std::move(services_.back());
        services_.pop_back();
        serviceSlots_[slot] = nullptr;
        service.reset();
    }
    resources_.reset();
    scenes_.reset();
    current_ = (saved == this) ? previous_ : saved;
}

// The slot table is for lookup and grows with null entries as needed; services_ owns the services
// in the order they were added, which the destructor walks backwards.
void World::AddService(size_t slot, std::unique_ptr<Service> s, Service* raw) {
    if (slot >= serviceSlots_.size()) serviceSlots_.resize(slot + 1, nullptr);
    serviceSlots_[slot] = raw;
    services_.emplace_back(slot, std::move(s));
}

World& World::Current() {
    if (!current_) throw NullReference("no world");
    return *current_;
}
World* World::TryCurrent() { return current_; }

// --- hooks ---------------------------------------------------------------------

void World::SafeCall(Component* c, const char* hook, void (Component::*fn)()) {
    // A std::exception is logged and goes no further, so one failing hook does not stop the rest
    // of the frame. For a component named Door of type Lever that fails in OnStart, the line
    // begins "Door (Lever) OnStart: ".
    try {
        (c->*fn)();
    } catch (const std::exception& e) {
        std::string type(c->TypeName());
        Log::Error(c->Name() + (type.empty() ? "" : " (" + type + ")") + " " + hook + ": " +
                   e.what());
    }
}

// Caches whether the per-frame hooks may run, so the loops test a single flag. It must be
// refreshed when the enabled flag or the owner's activity changes. destroyRequested_ is not looked
// at: a component queued for destruction keeps its flag until the queue is processed.
void World::RefreshRunnable(Component* c) {
    c->runnable_ = c->IsAlive() && c->enabled_ && c->owner_ && c->owner_->activeInHierarchy_;
}

void World::RunCreate(Component* c) {
    if (c->created_) return;
    // Set before the call, so that an activation triggered from inside OnCreate does not run it a
    // second time.
    c->created_ = true;
    SafeCall(c, "OnCreate", &Component::OnCreate);
    // A component condemned in its own OnCreate (a duplicate singleton) is never
    // enabled nor started: it goes at the end of the frame.
    if (c->IsAlive() && !c->destroyRequested_ && !c->owner_->destroyRequested_ &&
        c->IsActiveAndEnabled() && !c->enabledNotified_) {
        c->enabledNotified_ = true;
        SafeCall(c, "OnEnable", &Component::OnEnable);
        QueueStart(c);
    }
}

// Keeps a component in pendingStart_ at most once. RunPendingStarts clears startQueued_ when it
// reaches the component, so one that was disabled at that moment can be queued again by its next
// OnEnable.
void World::QueueStart(Component* c) {
    if (c->started_ || c->startQueued_) return;
    c->startQueued_ = true;
    pendingStart_.push_back(c);
}

void World::OnComponentAdded(Component* c) {
    ListAdd(c);
    // On an inactive owner OnCreate is put off until OnActivated finds created_ still false.
    if (c->owner_->ActiveInHierarchy()) RunCreate(c);
}

void World::OnActivated(SceneObject* o) {
    // The flags of all components are brought up to date before the first hook runs, so a hook
    // sees its siblings in their new state.
    for (auto& cp : o->components_) RefreshRunnable(cp.get());
    // Walked by index with the size read again each time, because a hook may add components to
    // this object and so move the vector.
    for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (!c->created_) {
            RunCreate(c);
        } else if (c->enabled_ && !c->enabledNotified_) {
            c->enabledNotified_ = true;
            SafeCall(c, "OnEnable", &Component::OnEnable);
            QueueStart(c);
        }
    }
}

// Routines are stopped for each component, but OnDisable goes only to those whose OnEnable was
// sent, which keeps the two calls in pairs.
void World::OnDeactivated(SceneObject* o) {
    for (auto& cp : o->components_) RefreshRunnable(cp.get());
    for (auto& cp : o->components_) {
        Component* c = cp.get();
        routines.StopAll(c);
        if (c->enabledNotified_) {
            c->enabledNotified_ = false;
            SafeCall(c, "OnDisable", &Component::OnDisable);
        }
    }
}

void World::OnComponentEnabledChanged(Component* c) {
    RefreshRunnable(c);
    // Before registration or OnCreate only runnable_ changes; RunCreate looks at the enabled state
    // itself later. Unlike OnDeactivated, this path does not stop the component's routines.
    if (!c->owner_->registered_ || !c->created_) return;
    if (c->IsActiveAndEnabled() && !c->enabledNotified_) {
        c->enabledNotified_ = true;
        SafeCall(c, "OnEnable", &Component::OnEnable);
        QueueStart(c);
    } else if (!c->IsActiveAndEnabled() && c->enabledNotified_) {
        c->enabledNotified_ = false;
        SafeCall(c, "OnDisable", &Component::OnDisable);
    }
}

// --- objects -----------------------------------------------------------------------

SceneObject* World::CreateObject(std::string name) {
    auto o = std::make_unique<SceneObject>(this, std::move(name));
    o->scene_ = scenes_->ActiveScene();
    SceneObject* raw = o.get();
    Register(std::move(o));
    return raw;
}

// Serials only grow and are given out in the order of insertion, so objects_ stays sorted by
// serial. slot_ is the object's index in that list, by which ReleaseDead finds it without a
// search. No OnCreate runs here; callers do that afterwards.
void World::Register(std::unique_ptr<SceneObject> o) {
    o->registered_ = true;
    o->serial_ = ++nextObjectSerial_;
    o->slot_ = objects_.size();
    SceneObject::TreeChanged();
    SceneObject* raw = o.get();
    objects_.push_back(std::move(o));
    for (auto& c : raw->components_)
        if (c->IsAlive()) ListAdd(c.get());
}

namespace {
void CollectSubtree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* c : o->GetTransform().Children()) CollectSubtree(&c->Object(), out);
}

// One nesting level's subtree list, reused from frame to frame.
class SubtreeLease {
public:
    // Takes the list for the current depth and goes one deeper: at depth 2 with two lists in the
    // pool, a third is made and the depth becomes 3. Leases must end in reverse order, as the
    // destructor just steps back. The pool is a deque because adding a list at its end leaves
    // references to the earlier ones valid.
    SubtreeLease(std::deque<std::vector<SceneObject*>>& pool, size_t& depth) : depth_(depth) {
        if (pool.size() <= depth_) pool.emplace_back();
        list_ = &pool[depth_++];
        list_->clear();
    }
    ~SubtreeLease() { --depth_; }
    SubtreeLease(const SubtreeLease&) = delete;
    SubtreeLease& operator=(const SubtreeLease&) = delete;
    std::vector<SceneObject*>& List() { return *list_; }

private:
    size_t& depth_;
    std::vector<SceneObject*>* list_;
};
}  // namespace

std::vector<SceneObject*> World::RegisterBuilt(BuildResult& built, Scene* scene, Transform* parent,
                                               std::vector<SceneObject*>& order) {
    // Parent links, scenes and OnParentChanged are settled while the objects are still
    // unregistered. The raw pointers go into order before Register takes the ownership, and the
    // callers run OnCreate from that list.
    std::vector<SceneObject*> roots = std::move(built.roots);
    if (parent)
        for (SceneObject* r : roots) r->GetTransform().SetParent(parent, false);
    for (auto& o : built.objects) {
        o->scene_ = scene ? scene : scenes_->ActiveScene();
        order.push_back(o.get());
    }
    for (SceneObject* r : roots) r->OnParentChanged();
    for (auto& o : built.objects) Register(std::move(o));
    built.objects.clear();
    return roots;
}

void World::CreateComponents(SceneObject* o) {
    if (!o->IsAlive() || !o->ActiveInHierarchy()) return;
    for (size_t i = 0; i < o->components_.size(); ++i) {
        // Asked again before each component, since an OnCreate may deactivate its own object. The
        // remaining components then wait for OnActivated.
        if (!o->ActiveInHierarchy()) break;
        RunCreate(o->components_[i].get());
    }
}

std::vector<SceneObject*> World::Commit(BuildResult&& built, Scene* scene, Transform* parent) {
    // The file order, in one of the kept lists (an OnCreate may commit more).
    SubtreeLease lease(subtrees_, subtreeDepth_);
    std::vector<SceneObject*>& order = lease.List();
    std::vector<SceneObject*> roots = RegisterBuilt(built, scene, parent, order);
    // Runs after the whole set is registered, so an OnCreate can already find objects that come
    // later in the order.
    for (SceneObject* o : order) CreateComponents(o);
    return roots;
}

// First half of a commit spread over several calls: the objects join the world at once, and
// CreateSome runs their OnCreate hooks later. The caller has to keep pending until CreateSome
// returns true.
void World::BeginCommit(BuildResult&& built, Scene* scene, PendingCreates& pending) {
    pending.order.clear();
    pending.next = 0;
    RegisterBuilt(built, scene, nullptr, pending.order);
}

bool World::CreateSome(PendingCreates& pending, const std::function<bool()>& more) {
    // An object that died meanwhile (an earlier OnCreate destroyed it) is still in memory:
    // the dead are freed only at the end of a frame, and no frame runs until this is over.
    while (pending.next < pending.order.size()) {
        CreateComponents(pending.order[pending.next++]);
        // Asked after an object and not before, so a call makes progress even when more() is false
        // from the start. With three objects and more() false throughout, three calls return
        // false, false and true.
        if (pending.next < pending.order.size() && !more()) return false;
    }
    pending.order.clear();
    return true;
}

void World::MarkPersistent(SceneObject* object) {
    if (!object) return;
    if (object->GetTransform().Parent())
        Log::Warning(object->Name() + ": only a root object survives scene loads as a whole");
    // The object's whole subtree moves to the persistent scene. Ancestors keep their own scene,
    // which is why a child draws the warning above.
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->scene_ = scenes_->PersistentScene();
        for (Transform* c : o->GetTransform().Children()) stack.push_back(&c->Object());
    }
}

void World::Destroy(SceneObject* object) {
    if (!object || !object->IsAlive() || object->destroyRequested_) return;
    SubtreeLease lease(subtrees_, subtreeDepth_);
    std::vector<SceneObject*>& subtree = lease.List();
    CollectSubtree(object, subtree);
    // The whole subtree is flagged at once, so a later Destroy of a descendant returns early, but
    // only the top object is queued. Routines stop now, while OnDisable and OnDestroy wait for
    // ProcessDestroyQueue.
    for (SceneObject* o : subtree) {
        o->destroyRequested_ = true;
        for (auto& c : o->components_) routines.StopAll(c.get());
    }
    SceneObject::TreeChanged();
    destroyQueue_.push_back(object);
}

void World::Destroy(Component* component) {
    if (!component || !component->IsAlive() || component->destroyRequested_) return;
    component->destroyRequested_ = true;
    SceneObject::TreeChanged();
    routines.StopAll(component);
    componentDestroyQueue_.push_back(component);
}

void World::DestroyAfter(SceneObject* object, float delay) {
    if (!object) return;
    // A timer rather than a routine: a pickup's effect asks for one each time.
    routines.StartTimer(
        delay, object->Life(),
        [](void* target) {
            auto* o = static_cast<SceneObject*>(target);
            o->GetWorld().Destroy(o);
        },
        object);
}

// Works in two passes. The first runs OnDisable and OnDestroy, parents before children, while the
// subtree is still alive and linked; the second marks it dead and takes it off the component
// lists. The memory stays until ReleaseDead, so pointers held further up the call stack can still
// be read.
void World::DestroyImmediate(SceneObject* object) {
    if (!object || !object->IsAlive()) return;
    SubtreeLease lease(subtrees_, subtreeDepth_);
    std::vector<SceneObject*>& subtree = lease.List();
    CollectSubtree(object, subtree);
    for (SceneObject* o : subtree) {
        o->destroyRequested_ = true;
        for (auto& cp : o->components_) {
            Component* c = cp.get();
            if (!c->IsAlive()) continue;
            routines.StopAll(c);
            if (c->enabledNotified_) {
                c->enabledNotified_ = false;
                SafeCall(c, "OnDisable", &Component::OnDisable);
            }
            if (c->created_) SafeCall(c, "OnDestroy", &Component::OnDestroy);
        }
    }
    for (SceneObject* o : subtree) {
        for (auto& cp : o->components_) {
            // Remembers which hooks the dead had, so that ReleaseDead filters just the lists they
            // may be on.
            if (cp->IsAlive()) deadHooks_ |= cp->hooks_;
            cp->MarkDead();
            cp->runnable_ = false;
            if (cp->lists_) ListRemove(cp.get());
        }
        o->MarkDead();
        o->activeInHierarchy_ = false;
        // An unregistered object has no place in objects_, so there is nothing for ReleaseDead to
        // empty.
        if (o->registered_) deadObjects_.push_back(o);
    }
    if (object->GetTransform().Parent()) {
        // Detach without running activation hooks on a dead object.
        object->registered_ = false;
        object->GetTransform().SetParent(nullptr, true);
    }
    SceneObject::TreeChanged();
    anyDead_ = true;
}

// In each round, components condemned on their own go before whole objects. After 64 rounds,
// anything still queued waits for the next frame, so hooks that keep condemning more cannot hold
// this one forever.
void World::ProcessDestroyQueue() {
    // OnDestroy may destroy more; keep going until the queues stay empty.
    for (int round = 0; round < 64 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty());
         ++round) {
        // Swapped, not moved: both lists keep their storage for the next frame.
        componentsDestroying_.clear();
        // The swap also leaves an empty queue for hooks to push into while this batch is walked.
        componentsDestroying_.swap(componentDestroyQueue_);
        for (Component* c : componentsDestroying_) {
            if (!c->IsAlive()) continue;
            if (c->enabledNotified_) {
                c->enabledNotified_ = false;
                SafeCall(c, "OnDisable", &Component::OnDisable);
            }
            if (c->created_) SafeCall(c, "OnDestroy", &Component::OnDestroy);
            c->MarkDead();
            c->runnable_ = false;
            if (c->lists_) ListRemove(c);
            SceneObject::TreeChanged();
            deadHooks_ |= c->hooks_;
            // An owner may be noted more than once; the later visits in ReleaseDead find nothing
            // left to erase.
            deadComponentOwners_.push_back(c->owner_);
            anyDead_ = true;
        }
        destroying_.clear();
        destroying_.swap(destroyQueue_);
        for (SceneObject* o : destroying_) DestroyImmediate(o);
    }
    if (anyDead_) ReleaseDead();
}

// Frees what died this frame. The dead list says which objects and which owners of
// dead components to look at, so the cost follows what died, not how much lives: a dead
// object empties its own place in the object list, and a hook list is filtered only
// when something on it died.
void World::ReleaseDead() {
    anyDead_ = false;
    for (ComponentList* list : madeLists_) {
        // Emptied entries go once they are a quarter of the list.
        if (list->holes * 4 <= list->entries.size()) continue;
        std::erase_if(list->entries, [](const ComponentList::Entry& e) { return !e.c; });
        list->holes = 0;
    }
    // The hook lists hold raw pointers, so the dead must leave them before the memory is freed
    // further down.
    auto dead = [](Component* c) { return !c->IsAlive(); };
    if (deadHooks_ & HOOK_UPDATE) std::erase_if(updaters_, dead);
    if (deadHooks_ & HOOK_AFTER_FRAME) std::erase_if(afterFrame_, dead);
    if (deadHooks_ & HOOK_PHYSICS_STEP) std::erase_if(physicsStep_, dead);
    std::erase_if(pendingStart_, dead);
    deadHooks_ = 0;
    // Components of living objects first: a dead object goes whole below.
    for (SceneObject* o : deadComponentOwners_) {
        if (!o->IsAlive()) continue;
        std::erase_if(o->components_,
                      [](const std::unique_ptr<Component>& c) { return !c->IsAlive(); });
    }
    deadComponentOwners_.clear();
    if (deadObjects_.empty()) return;
    // Each dead object's place is emptied (it knows where it is): constant time per
    // death, however long the list. They are freed after the list is put right, so that
    // a destructor never meets the list half-changed.
    for (SceneObject* o : deadObjects_) {
        const size_t slot = o->slot_;
        // A place that no longer holds this object is passed over, so an object noted twice is
        // moved out once. freeing_ keeps it in memory meanwhile, which makes reading slot_ valid.
        if (slot >= objects_.size() || objects_[slot].get() != o) continue;
        freeing_.push_back(std::move(objects_[slot]));
        ++objectHoles_;
    }
    deadObjects_.clear();
    // What was made last often dies first (an effect, a sound): those places just go.
    while (!objects_.empty() && !objects_.back()) {
        objects_.pop_back();
        --objectHoles_;
    }
    // The rest are closed up, keeping the order, once they are a quarter of the list:
    // a cost in the list's length once in so many deaths.
    if (objectHoles_ > 16 && objectHoles_ * 4 > objects_.size()) {
        std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return !o; });
        // Objects behind a closed hole have moved, and a stale slot_ would make the check above
        // miss them. With 100 places, 25 holes stay and 26 are closed; with 40 places it takes 17,
        // because of the lower limit.
        for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->slot_ = i;
        objectHoles_ = 0;
    }
    // Retire moves an accepted object out of its entry; those it refuses are freed by the clear.
    for (auto& o : freeing_)
        if (o->reuseKey_) Retire(o);
    freeing_.clear();
}

// --- objects kept for reuse ---------------------------------------------------------------

namespace {
constexpr size_t RETIRED_PER_KEY = 8;

// A fresh token for something that comes back: the old one stays dead for whoever holds it.
void Renew(LifePtr& life) {
    // A count of one means nobody else holds the token, so it can be set alive in place without a
    // new allocation.
    if (life.use_count() == 1)
        life->alive = true;
    else
        life = Object::NewLife();
}
}  // namespace

void World::KeepForReuse(SceneObject* object, const void* key) {
    if (object) object->reuseKey_ = key;
}

// Stores an object that never joined the world. It is taken by value, so one that Retire refuses
// is destroyed on return.
bool World::KeepMadeAhead(std::unique_ptr<SceneObject> object, const void* key) {
    if (!object || !key || object->registered_) return false;
    object->reuseKey_ = key;
    return Retire(object);
}

size_t World::RetiredCount(const void* key) const {
    return static_cast<size_t>(std::count_if(retired_.begin(), retired_.end(),
                                             [key](const Retired& r) { return r.key == key; }));
}

// Moves from the pointer only on success; on false the caller still owns the object. Refused are
// objects with a parent or children, a ninth one under the same key, and those with a component
// that cannot be reset. In that last case the components before it have already been reset.
bool World::Retire(std::unique_ptr<SceneObject>& object) {
    SceneObject& o = *object;
    if (o.GetTransform().Parent() || !o.GetTransform().Children().empty()) return false;
    if (RetiredCount(o.reuseKey_) >= RETIRED_PER_KEY) return false;
    for (auto& c : o.components_)
        if (!c->ResetForReuse()) return false;
    retired_.push_back({o.reuseKey_, std::move(object)});
    return true;
}

// Searches from the back, so the object retired last under the key is handed out first. Its flags
// return to their state before registration, and with created_ and started_ cleared it goes
// through OnCreate and OnStart again. Returns null when nothing is stored under the key.
std::unique_ptr<SceneObject> World::TakeRetired(const void* key) {
    for (size_t i = retired_.size(); i-- > 0;) {
        if (retired_[i].key != key) continue;
        std::unique_ptr<SceneObject> o = std::move(retired_[i].object);
        retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
        Renew(o->life_);
        o->scene_ = nullptr;
        o->activeSelf_ = true;
        o->activeInHierarchy_ = true;
        o->destroyRequested_ = false;
        o->registered_ = false;
        o->reuseKey_ = nullptr;
        for (auto& c : o->components_) {
            Renew(c->life_);
            c->enabled_ = true;
            c->created_ = false;
            c->started_ = false;
            c->startQueued_ = false;
            c->enabledNotified_ = false;
            c->destroyRequested_ = false;
            c->runnable_ = false;
            // The count starts over because Register adds the component to the matching lists
            // again.
            c->lists_ = 0;
        }
        return o;
    }
    return nullptr;
}

// Follows the order of a commit for a single object: scene, OnParentChanged, Register, and then
// OnCreate for as long as the object stays active. Register gives it a new serial, so it sorts as
// the newest object.
SceneObject* World::Rejoin(std::unique_ptr<SceneObject> object) {
    SceneObject* o = object.get();
    o->scene_ = scenes_->ActiveScene();
    o->OnParentChanged();
    Register(std::move(object));
    for (size_t i = 0; i < o->components_.size(); ++i) {
        if (!o->ActiveInHierarchy()) break;
        RunCreate(o->components_[i].get());
    }
    return o;
}

// --- component lists ---------------------------------------------------------------------

namespace {
// Compares the owner's serial first and the component's second: (3, 9) comes before (5, 2).
bool EntryBefore(const ComponentList::Entry& a, const ComponentList::Entry& b) {
    return a.object != b.object ? a.object < b.object : a.component < b.component;
}
}  // namespace

// Fills a new list from the components alive now; after that, ListAdd and ListRemove keep it up to
// date through madeLists_. The raw pointers there survive a resize of lists_, since each list has
// its own allocation. lists_ on a component counts the lists it is on.
void World::MakeList(size_t slot, bool (*matches)(Component*)) {
    if (slot >= lists_.size()) lists_.resize(slot + 1);
    auto list = std::make_unique<ComponentList>();
    list->matches = matches;
    // Object-list order is the order of the serials, so the walk comes out sorted.
    for (auto& o : Objects()) {
        if (!o->IsAlive()) continue;
        for (auto& c : o->components_) {
            if (!c->IsAlive() || !matches(c.get())) continue;
            list->entries.push_back({o->serial_, c->serial_, c.get()});
            ++c->lists_;
        }
    }
    madeLists_.push_back(list.get());
    lists_[slot] = std::move(list);
}

void World::ListAdd(Component* c) {
    for (ComponentList* list : madeLists_) {
        if (!list->matches(c)) continue;
        ComponentList::Entry e{c->owner_->serial_, c->serial_, c};
        auto& v = list->entries;
        // Nearly always the newest of all, so it goes at the end.
        auto at = (v.empty() || EntryBefore(v.back(), e))
                      ? v.end()
                      : std::upper_bound(v.begin(), v.end(), e, EntryBefore);
        // A component added late to an old object lands in the middle: one of owner 2 goes before
        // those of owner 3. Emptied entries keep their serials, so the search works across holes.
        v.insert(at, e);
        ++c->lists_;
    }
}

// Empties the entry and leaves it in place, so positions do not shift under a walk by index;
// ReleaseDead closes the holes later. The search uses the owner's serial, which must still be the
// one the entry was added with. It ends early once the component is on no more lists.
void World::ListRemove(Component* c) {
    ComponentList::Entry key{c->owner_->serial_, c->serial_, c};
    for (ComponentList* list : madeLists_) {
        auto& v = list->entries;
        auto it = std::lower_bound(v.begin(), v.end(), key, EntryBefore);
        if (it == v.end() || it->c != c) continue;
        it->c = nullptr;
        ++list->holes;
        if (--c->lists_ == 0) return;
    }
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    // The first match in list order wins, which is the object registered earliest. Inactive
    // objects are passed over.
    for (auto& o : Objects())
        if (o->ActiveInHierarchy() && o->Tag() == tag) return o.get();
    return nullptr;
}

// --- the frame ------------------------------------------------------------------------

int World::AddPhaseHook(Phase phase, std::function<void()> hook) {
    int id = nextHookId_++;
    phaseHooks_.push_back({id, phase, std::move(hook)});
    return id;
}

void World::RemovePhaseHook(int id) {
    std::erase_if(phaseHooks_, [id](const PhaseHook& h) { return h.id == id; });
}

void World::RunPhase(Phase p) {
    // The size is read on each turn, so a hook added for this phase while it runs is still called
    // in the same pass.
    for (size_t i = 0; i < phaseHooks_.size(); ++i) {
        if (phaseHooks_[i].phase != p) continue;
        // A copy: a hook that creates a service adds hooks, which may move the list.
        auto fn = phaseHooks_[i].fn;
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("engine phase failed: ") + e.what());
        }
    }
}

// The hook lists keep spare room after the starts of a frame (a level's, at its first
// frame), so that the few components that start in play do not grow them.
void World::KeepHookRoom() {
    constexpr size_t SPARE = 16;
    for (auto* list : {&updaters_, &afterFrame_, &physicsStep_})
        if (list->capacity() < list->size() + SPARE) list->reserve(list->size() + 4 * SPARE);
}

bool World::RunPendingStarts(const std::function<bool()>* more) {
    constexpr int MAX_ROUNDS = 64;  // a component whose OnStart makes one more each time
    if (startsDone_) return true;
    bool stop = false;
    for (;;) {
        if (startAt_ == startBatch_.size()) {
            if (startRound_ == MAX_ROUNDS || pendingStart_.empty()) {
                // What is left (a chain longer than the batches) starts next frame.
                startRound_ = 0;
                startsDone_ = true;
                KeepHookRoom();
                return true;
            }
            // The components queued by the last batch's OnStarts start in a batch of their
            // own. Swapped with a kept list, not moved out: both keep their storage.
            ++startRound_;
            startBatch_.clear();
            startBatch_.swap(pendingStart_);
            startAt_ = 0;
        }
        if (stop) return false;
        Component* c = startBatch_[startAt_++];
        c->startQueued_ = false;
        if (!c->IsAlive() || c->started_) continue;
        if (c->destroyRequested_ || c->owner_->destroyRequested_) continue;
        if (!c->IsActiveAndEnabled()) continue;  // queued again when it is enabled
        c->started_ = true;
        RefreshRunnable(c);
        if (c->hooks_ & HOOK_START) SafeCall(c, "OnStart", &Component::OnStart);
        if (c->hooks_ & HOOK_UPDATE) updaters_.push_back(c);
        if (c->hooks_ & HOOK_AFTER_FRAME) afterFrame_.push_back(c);
        if (c->hooks_ & HOOK_PHYSICS_STEP) physicsStep_.push_back(c);
        stop = more && !(*more)();
    }
}

void World::RunFixedSteps() {
    const double fixed = time.fixedDeltaTime;
    const float frameDelta = time.deltaTime;
    // Time left over from earlier frames is carried along. With steps of 0.02 s, a first frame of
    // 0.05 s runs two steps and leaves about 0.01 s; the next such frame then runs three.
    accumulator_ += time.deltaTime;
    int steps = 0;
    // The small tolerance counts a step when rounding leaves the sum a hair short of it.
    while (accumulator_ + 1e-9 >= fixed && steps < 8) {
        time.inFixedStep = true;
        time.deltaTime = time.fixedDeltaTime;
        for (size_t i = 0, n = physicsStep_.size(); i < n; ++i) {
            Component* c = physicsStep_[i];
            if (c->runnable_) SafeCall(c, "PhysicsStep", &Component::PhysicsStep);
        }
        RunPhase(Phase::FixedStep);
        accumulator_ -= fixed;
        ++steps;
    }
    // Drops the backlog down to one step at most, so slow frames do not pile up ever more work. At
    // time scale 2, a frame of 0.1 s holds ten steps: eight run, and the remaining 0.04 s is cut
    // to 0.02 s.
    if (steps == 8) accumulator_ = std::min(accumulator_, fixed);
    time.inFixedStep = false;
    // The steps replaced deltaTime with the fixed duration; Update and the later phases need the
    // frame's own value back.
    time.deltaTime = frameDelta;
}

void World::Frame(float realDelta) {
    BeginFrame(realDelta);
    FinishFrame();
}

void World::BeginFrame(float realDelta) {
    AsCurrent current(this);
    if (frameOpen_) CloseFrame();
    OpenFrame(realDelta);
}

bool World::StartSome(const std::function<bool()>& more) {
    if (!frameOpen_) return true;
    AsCurrent current(this);
    return RunPendingStarts(&more);
}

void World::FinishFrame() {
    if (!frameOpen_) return;
    AsCurrent current(this);
    CloseFrame();
}

// The clock, input, scene loading and resource loads.
void World::OpenFrame(float realDelta) {
    frameOpen_ = true;
    startsDone_ = false;
    float dt = std::clamp(std::isfinite(realDelta) ? realDelta : 0.0f, 0.0f, time.maxDeltaTime);
    time.unscaledDeltaTime = dt;
    time.deltaTime = dt * time.timeScale;
    time.time += time.deltaTime;
    time.unscaledTime += dt;
    ++time.frameCount;

    RunPhase(Phase::Input);
    scenes_->Process();
    resources_->Process();
}

// The OnStarts still to run, then the rest of the frame.
void World::CloseFrame() {
    RunPendingStarts();
    frameOpen_ = false;
    RunFixedSteps();

    for (size_t i = 0, n = updaters_.size(); i < n; ++i) {
        Component* c = updaters_[i];
        if (!c->runnable_) continue;
        try {
            c->Update();
        } catch (const std::exception& e) {
            std::string type(c->TypeName());
            Log::Error(c->Name() + (type.empty() ? "" : " (" + type + ")") +
                       " Update: " + e.what());
        }
    }
    routines.Tick();
    RunPhase(Phase::Tweens);
    RunPhase(Phase::Animation);
    for (size_t i = 0, n = afterFrame_.size(); i < n; ++i) {
        Component* c = afterFrame_[i];
        if (c->runnable_) SafeCall(c, "AfterFrame", &Component::AfterFrame);
    }
    RunPhase(Phase::AfterFrame);
    ProcessDestroyQueue();
    RunPhase(Phase::Render);
    if (prefs.WriteDue()) prefs.Save();
}

void World::Step(float seconds, float frameSeconds) {
    // Rounds to the nearest whole number of frames: 0.05 s in frames of 0.03 s gives 1.67, so two
    // frames run. frameSeconds is the divisor and must be above 0; Frame still cuts it to
    // maxDeltaTime.
    int frames = static_cast<int>(std::lround(seconds / frameSeconds));
    for (int i = 0; i < frames; ++i) Frame(frameSeconds);
}

// --- application hooks ------------------------------------------------------------------

void World::RaiseBackground(bool paused) {
    // Targets are collected first, as Refs, because a handler may create or destroy objects while
    // the calls go on. The test before each call skips a component that is gone by then.
    std::vector<Ref<Component>> targets;
    for (auto& o : Objects())
        for (auto& c : o->components_)
            if ((c->hooks_ & HOOK_APP) && c->created_ && c->IsActiveAndEnabled())
                targets.emplace_back(c.get());
    for (auto& t : targets) {
        if (!t) continue;
        Component* c = t.Get();
        try {
            c->OnBackground(paused);
        } catch (const std::exception& e) {
            Log::Error(c->Name() + " OnBackground: " + e.what());
        }
    }
    onBackground.Raise(paused);
    // Saved after the handlers, so that what they changed is included, and without waiting for
    // WriteDue.
    prefs.Save();
}

void World::RaiseQuit() {
    std::vector<Ref<Component>> targets;
    for (auto& o : Objects())
        for (auto& c : o->components_)
            if ((c->hooks_ & HOOK_APP) && c->created_ && c->IsActiveAndEnabled())
                targets.emplace_back(c.get());
    for (auto& t : targets) {
        if (!t) continue;
        Component* c = t.Get();
        try {
            c->OnQuit();
        } catch (const std::exception& e) {
            Log::Error(c->Name() + " OnQuit: " + e.what());
        }
    }
    // Raised after the components have had OnQuit, and the settings are saved last so that changes
    // from both are kept.
    onQuit.Raise();
    prefs.Save();
}

void World::RequestExit(int code, std::string reason) {
    // The first request wins; later ones change neither the code nor the reason. The request is
    // just recorded here, and the current frame runs on.
    if (exitRequested_) return;
    exitRequested_ = true;
    exitCode_ = code;
    exitReason_ = std::move(reason);
}

}  // namespace eng
