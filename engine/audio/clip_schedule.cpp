/*
 * Scans the sounding voices in order, then every loaded clip, for one still without samples.
 */
#include "engine/audio/clip_schedule.hpp"

namespace eng {

std::shared_ptr<const AudioClip> NextClipToSynthesise(const AudioClipCache& cache,
                                                      const std::vector<VoiceState>& sounding) {
    for (const auto& voice : sounding)
        if (voice.clip && !voice.clip->Synthesised()) return voice.clip;
    std::shared_ptr<const AudioClip> shortest;
    for (const auto& [name, clip] : cache.Loaded()) {
        if (!clip || clip->Synthesised()) continue;
        // Strictly less, so of equal lengths the first by name wins.
        if (!shortest || clip->SampleCount() < shortest->SampleCount()) shortest = clip;
    }
    return shortest;
}

}  // namespace eng
