// Which sound to make next, ahead of its first use, where a platform spends spare moments
// on it (the web page, between frames, a clip per task): a clip sounding now first (the
// start screen's soundtrack, playing silently until sound is allowed), then the rest,
// shortest first, so that most sounds are ready soonest.
#pragma once
#include <memory>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/audio/audio_clip.hpp"

namespace eng {

// Null once every clip loaded so far has its samples.
std::shared_ptr<const AudioClip> NextClipToSynthesise(const AudioClipCache& cache,
                                                      const std::vector<VoiceState>& sounding);

}  // namespace eng
