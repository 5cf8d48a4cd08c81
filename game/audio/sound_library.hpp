// SoundLibrary: the sound groups of the game, each a set of interchangeable clips under
// an id ("coin"); hands out one clip of a group at random.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "game/utils/singleton.hpp"

namespace Audio {

class SoundLibrary : public Utils::Singleton<SoundLibrary> {
public:
    struct SoundGroup {
        std::string groupID;
        std::vector<eng::AssetRef<eng::AudioClip>> group;

        static void Reflect(eng::TypeBuilder<SoundGroup>& t) {
            t.Field("groupID", &SoundGroup::groupID).Field("group", &SoundGroup::group);
        }
    };

    // A clip of the group drawn with the world's random generator; nothing for an id
    // that is not registered or a group without clips.
    std::shared_ptr<const eng::AudioClip> GetClipFromName(const std::string& clipName);

    // Registers the groups in order. Unlike the other services it does not register
    // itself as the instance here; Instance finds it in the scene.
    void OnCreate() override;

    const std::vector<SoundGroup>& SoundGroups() const { return soundGroups; }
    bool HasGroup(const std::string& groupID) const { return groupDictionary.count(groupID) > 0; }

    static void Reflect(eng::TypeBuilder<SoundLibrary>& t) {
        ReflectSingleton(t);
        t.Field("soundGroups", &SoundLibrary::soundGroups);
    }

private:
    std::vector<SoundGroup> soundGroups;
    std::map<std::string, std::vector<std::shared_ptr<const eng::AudioClip>>> groupDictionary;
};

}  // namespace Audio
