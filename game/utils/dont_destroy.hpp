// DontDestroy: keeps its scene object across scene loads.
#pragma once
#include "engine/object/component.hpp"

namespace Utils {

class DontDestroy : public eng::Component {
public:
    void OnCreate() override;
};

}  // namespace Utils
