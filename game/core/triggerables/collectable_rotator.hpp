// CollectableRotator: turns every Rotatable that was active in the scene when it was
// created, each frame, until the Rotatable is destroyed.
//
// A track may hold thousands of pickups, so the list is kept cheap: each entry keeps
// the transform it turns and, once the Rotatable has drawn it, its speed (so the frame
// reads only the entry, the liveness token and the transform); a destroyed Rotatable is
// found through a map and its entry emptied in constant time, and the gaps are closed
// (keeping the list's order) once they are half the list.
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace eng {
class Transform;
}

namespace Core::Triggerables {

class Rotatable;

class CollectableRotator : public eng::Component {
public:
    size_t Count() const { return rotatables.size() - holes_; }

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

private:
    struct Entry {
        eng::Ref<Rotatable> rotatable;  // empty once it has been destroyed
        const Rotatable* prefetch;      // the same, only ever prefetched, never read through
        eng::Transform* transform;
        float yawSpeed = 0;    // degrees per second about local y, once `yawOnly`
        bool yawOnly = false;  // the speed is drawn and turns about y alone
    };
    void OnRotatableDestroyed(Rotatable* rotatable);
    void Compact();

    std::vector<Entry> rotatables;
    std::unordered_map<const Rotatable*, size_t> slots_;  // where each one is in the list
    size_t holes_ = 0;
};

}  // namespace Core::Triggerables
