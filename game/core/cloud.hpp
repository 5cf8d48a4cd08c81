// Cloud: bobs its cloud up and down without end, starting after a random delay.
#pragma once
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"
#include "engine/tween/tween.hpp"

namespace Core {

class Cloud : public eng::Component {
public:
    static constexpr float BOB_SECONDS = 3;
    static constexpr float MAX_START_DELAY = 3;

    float YMove() const { return yMove; }
    bool Bobbing() const { return bob_.IsActive(); }

    void OnCreate() override;

    static void Reflect(eng::TypeBuilder<Cloud>& t) { t.Field("yMove", &Cloud::yMove); }

private:
    void StartBobbing();

    float yMove = 0;  // world units, the depth of the bob
    eng::TweenHandle bob_;
};

}  // namespace Core
