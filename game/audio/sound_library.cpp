/*
 * Builds a map from group id to clips in OnCreate and answers lookups with a random clip from it.
 */
#include "game/audio/sound_library.hpp"

#include "engine/log/log.hpp"

namespace Audio {

void SoundLibrary::OnCreate() {
    for (const SoundGroup& g : soundGroups) {
        if (groupDictionary.count(g.groupID)) {
            eng::Log::Error(Name() + ": the sound group id \"" + g.groupID +
                            "\" is used twice; it and the groups after it are not registered");
            return;
        }
        // Indexing creates the entry, so a group without clips still counts as registered, though
        // lookups return null for it.
        auto& clips = groupDictionary[g.groupID];
        for (const auto& clip : g.group) clips.push_back(clip.asset);
    }
}

std::shared_ptr<const eng::AudioClip> SoundLibrary::GetClipFromName(const std::string& clipName) {
    auto it = groupDictionary.find(clipName);
    if (it == groupDictionary.end() || it->second.empty()) return nullptr;
    // With 3 clips the index must be 0 to 2; at would throw on 3.
    int index = GetWorld().random.Range(0, static_cast<int>(it->second.size()));
    return it->second.at(static_cast<size_t>(index));
}

}  // namespace Audio
