/*
 * Runs a world's sound one frame at a time. Sources register through Add and report each start
 * through NotePlay as it happens; Step, hooked to AfterFrame, then advances the registered
 * sources, which append to one reused voice list, and submits that list with the listener. The
 * backend pointer is set from construction on, and a null passed to SetBackend becomes a null
 * backend, so calls here use it unchecked.
 */
#include "engine/audio/audio.hpp"

#include <algorithm>

#include "engine/audio/audio_source.hpp"
#include "engine/data/registry.hpp"
#include "engine/log/trace.hpp"
#include "engine/render/render.hpp"

namespace eng {

Audio::Audio(World& world) : world_(world), backend_(std::make_unique<NullAudioBackend>()) {
    sources_.reserve(32);
    voices_.reserve(32);
    hook_ = world_.AddPhaseHook(Phase::AfterFrame, [this] { Step(); });
    backgroundToken_ =
        world_.onBackground.Add([this](bool paused) { backend_->SetPaused(paused); });
}

Audio::~Audio() {
    // Both callbacks capture this, so they are removed before the members they use are destroyed.
    world_.RemovePhaseHook(hook_);
    world_.onBackground.Remove(backgroundToken_);
    // The backend lets go of its device with nothing left to play.
    backend_->Submit({}, ListenerState{});
}

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    if (backend_) backend_->Submit({}, ListenerState{});
    backend_ = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

void Audio::Add(AudioSource* source) {
    // A source listed twice would be advanced twice per frame and sound twice.
    if (std::none_of(sources_.begin(), sources_.end(),
                     [source](const Ref<AudioSource>& s) { return s == source; }))
        sources_.emplace_back(source);
}

void Audio::NotePlay(const PlayRecord& record) {
    if (Trace::Active()) TracePlay(record);
    backend_->OnPlay(record);
}

void Audio::TracePlay(const PlayRecord& record) {
    nlohmann::ordered_json fields = {{"clip", record.clip},
                                     {"volume", record.volume},
                                     {"positional", record.positional},
                                     {"source", record.source}};
    if (record.muted) fields["muted"] = true;
    if (!record.label.empty()) fields["group"] = record.label;
    Trace::Emit("sound", fields);
}

void Audio::Step() {
    const double seconds = world_.time.unscaledDeltaTime;
    std::erase_if(sources_, [](const Ref<AudioSource>& s) { return !s; });
    voices_.clear();
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].Get();
        // A skipped source adds no voice, and its playback time stands still.
        if (!s || !s->IsActiveAndEnabled() || s->Owner().DestroyRequested()) continue;
        s->Advance(seconds, voices_);
        // Asked only after Advance, which is what ends the last playback.
        if (s->Finished()) world_.Destroy(&s->Owner());
    }
    // With no main camera the listener stays at the origin, facing +z.
    ListenerState listener;
    if (Camera* camera = Camera::Main()) {
        const Transform& t = camera->GetTransform();
        listener.position = t.Position();
        listener.forward = t.Forward();
        listener.up = t.Up();
    }
    backend_->Submit(voices_, listener);
}

void RegisterAudioTypes() {
    auto& r = TypeRegistry::Global();
    if (r.Find<AudioSource>()) return;
    r.RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace eng
