// Type registration and scene checks of the game's audio components.
#include <cstdio>
#include <set>

#include "engine/audio/audio.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/data/builder.hpp"
#include "engine/data/registry.hpp"
#include "engine/loop/world.hpp"
#include "engine/scene/scene_manager.hpp"
#include "game/audio/audio_manager.hpp"
#include "game/audio/game_sounds.hpp"
#include "game/audio/music_manager.hpp"
#include "game/audio/sound_cue.hpp"
#include "game/audio/sound_library.hpp"
#include "game/game_types.hpp"

namespace Game {

namespace {

// Where a component sits in the file, by object names ("/Services/Audio/components/SoundLibrary").
std::string ComponentPath(const eng::Component& c, const char* type) {
    // Starts at the component's own object and climbs to the root, putting each name in front of
    // what is there already, so the finished path reads from the root down.
    std::string path;
    for (const eng::Transform* t = &c.GetTransform(); t; t = t->Parent())
        path = "/" + t->Object().Name() + path;
    return path + "/components/" + type;
}

// Fixed to two decimals for messages: 3.5 gives "3.50".
std::string Seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(s));
    return text;
}

// Goes over every sound library and music manager of a built level and reports each fault at the
// path of the field concerned. It does not stop at the first one, so a single run lists them all.
void CheckAudio(const eng::BuildResult& built, eng::Problems& problems) {
    for (const auto* library : built.ComponentsOfType<Audio::SoundLibrary>()) {
        std::string base = ComponentPath(*library, "SoundLibrary") + "/soundGroups/";
        // A fresh set for each library: ids are compared within one library, not between two.
        std::set<std::string> seen;
        const auto& groups = library->SoundGroups();
        for (size_t i = 0; i < groups.size(); ++i) {
            const auto& g = groups[i];
            std::string path = base + std::to_string(i);
            // The insert fails when the id is in the set already, so the first holder passes and
            // each later one is reported at its own index. With the ids a, b, a the problem lands
            // on soundGroups/2/groupID.
            if (!seen.insert(g.groupID).second)
                problems.Add(
                    built.file, path + "/groupID",
                    "the sound group id \"" + g.groupID +
                        "\" is used twice; the groups from here on would not be registered");
            if (g.group.empty())
                problems.Add(built.file, path + "/group",
                             "the sound group \"" + g.groupID + "\" holds no clip");
        }
    }
    for (const auto* music : built.ComponentsOfType<Audio::MusicManager>()) {
        const eng::AudioClip* clip = music->Soundtrack();
        // A manager without a soundtrack passes. A clip exactly as long as RESTART_LEAD is
        // reported too. The message spells its limit out as text, so a change of the constant has
        // to be made there as well.
        if (clip && clip->Length() <= Audio::MusicManager::RESTART_LEAD)
            problems.Add(built.file, ComponentPath(*music, "MusicManager") + "/soundtrack",
                         "the soundtrack \"" + clip->name + "\" lasts " + Seconds(clip->Length()) +
                             " s; it must be longer than 4 s to restart with a crossfade");
    }
}

}  // namespace

// The engine's audio types go in first, through a call that takes no registry; the eng:: prefix
// tells it from this function of the same name. The type names are written by hand, so renaming a
// class leaves its registered name as it was.
void RegisterAudioTypes(eng::TypeRegistry& r) {
    eng::RegisterAudioTypes();
    r.RegisterComponent<Audio::AudioManager>("Audio.AudioManager");
    r.RegisterComponent<Audio::SoundLibrary>("Audio.SoundLibrary");
    r.RegisterComponent<Audio::MusicManager>("Audio.MusicManager");
    r.RegisterComponent<Audio::GameSounds>("Audio.GameSounds");
    r.RegisterComponent<Audio::SoundCue>("Audio.SoundCue");
}

void AddAudioValidators(eng::World& world) { world.Scenes().AddValidator(CheckAudio); }

}  // namespace Game
