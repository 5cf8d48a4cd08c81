// Haptics: a global on/off switch and five impulses. An impulse is played only while
// the switch is on; every request is traced with whether the switch let it through.
#pragma once
#include <memory>
#include <vector>

#include "engine/data/recent.hpp"

namespace eng {

enum class HapticKind { Light, Medium, Selection, Success, Failure };
const char* HapticKindName(HapticKind k);

class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    virtual void Play(HapticKind kind) = 0;
};

// Remembers the most recent impulses played; the headless backend and the tests use it.
class RecordingHaptics : public HapticsBackend {
public:
    RecordingHaptics() { played.ReserveAll(); }
    void Play(HapticKind kind) override { played.push_back(kind); }
    Recent<HapticKind> played;
};

class Haptics {
public:
    Haptics();
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    void Play(HapticKind kind);
    void SetBackend(std::unique_ptr<HapticsBackend> backend) { backend_ = std::move(backend); }
    HapticsBackend* Backend() const { return backend_.get(); }
    // The most recent requests, played or not.
    struct Request {
        HapticKind kind;
        bool played;
    };
    const Recent<Request>& Requests() const { return requests_; }

private:
    bool enabled_ = true;
    std::unique_ptr<HapticsBackend> backend_;
    Recent<Request> requests_;
};

}  // namespace eng
