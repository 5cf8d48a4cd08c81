// Pose binding: the channels (object, property) that a set of clips animates under one
// animated object, bound once to the transforms, with the rest pose those transforms had
// when bound. Writing a pose samples a clip (optionally cross-faded from another) for
// every channel; a channel that the clip does not animate goes back to its rest value.
// Channels of objects that are inactive in the hierarchy are skipped (a character keeps
// six forms, one shown), so the cost follows what is on screen. Nothing is allocated
// after Bind.
#pragma once
#include <string>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/object/ref.hpp"
#include "engine/object/transform.hpp"

namespace eng {

struct PoseSource {
    const AnimClip* clip = nullptr;  // none: the rest pose
    float time = 0;                  // state time; wrapped or held by the clip
};

class PoseBinding {
public:
    // Binds every track of `clips` under `root`; "" names `root` itself only when
    // `rootAllowed`. Tracks that find no object stay unbound and are skipped; the
    // return value lists their paths (empty when all bound).
    std::vector<std::string> Bind(Transform& root, const std::vector<AnimClip>& clips,
                                  bool rootAllowed);
    void Clear();
    bool Empty() const { return channels_.empty(); }
    size_t ChannelCount() const { return channels_.size(); }

    // Writes `to` blended over `from` by `weight` (1: `to` alone), then over the held
    // pose by `settle` (1: the held pose plays no part).
    void Write(PoseSource to, PoseSource from, float weight, float settle);
    // Keeps the pose last written, to settle from after a jump to another state.
    void Hold() { held_ = last_; }

private:
    struct Channel {
        int joint = 0;
        TrackProperty property = TrackProperty::Rotation;
    };
    glm::vec4 Value(PoseSource s, size_t channel) const;

    std::vector<Ref<Transform>> joints_;
    std::vector<Channel> channels_;
    std::vector<glm::vec4> rest_, last_, held_;
    // For each clip, for each channel: the index of the track that animates it, or -1.
    std::vector<int> trackOf_;
    const AnimClip* clips_ = nullptr;
    size_t clipCount_ = 0;
};

// The path problems of `clips` (from controller file `clipFile`) under `root`: a track
// that names no object, or the animated object itself where that is not allowed. Each is
// added at `file`, `path` (where the animated object sits) with the message
// `<clipFile>: /clips/<c>/tracks/<t>/path: clip "...", track "...": ...`.
void CheckTrackPaths(const Transform& root, const std::vector<AnimClip>& clips, bool rootAllowed,
                     const std::string& clipFile, const std::string& file, const std::string& path,
                     Problems& problems);

}  // namespace eng
