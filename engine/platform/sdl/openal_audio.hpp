// The OpenAL sound backend (desktop; the browser's OpenAL maps onto WebAudio the same
// way): each voice of the audio service becomes an OpenAL source fed with a short queue
// of PCM buffers from its clip, the listener follows the main camera.
#pragma once
#include <memory>

#include "engine/audio/audio.hpp"

namespace eng {

// Opens the default sound device; nothing when there is none (the game then stays on
// the silent null backend).
std::unique_ptr<AudioBackend> CreateOpenAlBackend();

}  // namespace eng
