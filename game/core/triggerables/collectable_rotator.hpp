// CollectableRotator: turns every Rotatable that was active in the scene when it was
// created, each frame, until the Rotatable is destroyed.
#pragma once
#include <vector>

#include "engine/object/component.hpp"
#include "engine/object/ref.hpp"

namespace Core::Triggerables {

class Rotatable;

class CollectableRotator : public eng::Component {
public:
    size_t Count() const { return rotatables.size(); }

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

private:
    void OnRotatableDestroyed(Rotatable* rotatable);

    std::vector<eng::Ref<Rotatable>> rotatables;
};

}  // namespace Core::Triggerables
