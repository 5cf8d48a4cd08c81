#include "game/scenery/scenery_look.hpp"

#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/object/scene_object.hpp"
#include "engine/render/render.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/audio/music_manager.hpp"

namespace Scenery {

void SceneryLook::OnCreate() {
    // Handed over as the level is made, before anything starts: on the first level the
    // music manager then starts this song itself instead of starting its default one and
    // fading it out again at once. A manager not made yet gets the song at OnStart.
    auto* manager = Audio::MusicManager::Registered();
    if (music && manager && Audio::AudioManager::Registered()) {
        manager->PlayEraSoundtrack(music);
        musicHandedOver_ = true;
    }
}

void SceneryLook::OnStart() {
    auto& world = GetWorld();
    for (auto* camera : world.FindObjectsOfType<eng::Camera>()) {
        camera->skyTop = skyTop;
        camera->skyBottom = skyBottom;
        camera->fogColor = fogColor;
        camera->fogStart = fogStart;
        camera->fogEnd = fogEnd;
    }
    for (auto* light : world.FindObjectsOfType<eng::Light>()) {
        light->color = sunColor;
        light->ambient = ambient;
    }
    if (music && !musicHandedOver_)
        if (auto* manager = Audio::MusicManager::Instance()) manager->PlayEraSoundtrack(music);
}

void RegisterSceneryTypes(eng::TypeRegistry& r) {
    r.RegisterComponent<SceneryLook>("Scenery.SceneryLook");
}

}  // namespace Scenery
