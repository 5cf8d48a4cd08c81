// SceneryLook: the colours and music of an era, carried by the era's scenery prefab. A
// level names its look by placing that prefab; before the first frame the look paints the
// level's sky, fog and sunlight and hands its soundtrack to the music.
#pragma once
#include <glm/glm.hpp>

#include "engine/audio/audio_clip.hpp"
#include "engine/data/codec.hpp"
#include "engine/object/component.hpp"

namespace eng {
class TypeRegistry;
}

namespace Scenery {

class SceneryLook : public eng::Component {
public:
    void OnCreate() override;
    void OnStart() override;

    static void Reflect(eng::TypeBuilder<SceneryLook>& t) {
        t.Field("skyTop", &SceneryLook::skyTop)
            .Field("skyBottom", &SceneryLook::skyBottom)
            .Field("fogColor", &SceneryLook::fogColor)
            .Field("fogStart", &SceneryLook::fogStart)
            .Field("fogEnd", &SceneryLook::fogEnd)
            .Field("sunColor", &SceneryLook::sunColor)
            .Field("ambient", &SceneryLook::ambient)
            .Field("music", &SceneryLook::music);
    }

    glm::vec4 skyTop{0.45f, 0.7f, 1.0f, 1};
    glm::vec4 skyBottom{0.95f, 0.85f, 0.75f, 1};
    glm::vec4 fogColor{0.95f, 0.85f, 0.75f, 1};
    float fogStart = 40, fogEnd = 160;
    glm::vec4 sunColor{1, 0.97f, 0.9f, 1};
    glm::vec4 ambient{0.45f, 0.45f, 0.5f, 1};
    eng::AssetRef<eng::AudioClip> music;  // none: the music goes on as it is

private:
    bool musicHandedOver_ = false;
};

void RegisterSceneryTypes(eng::TypeRegistry& r);

}  // namespace Scenery
