/*
 * Turns clip tracks into writes on transforms. Bind resolves track paths to joints and channels
 * and fills a clip-by-channel table, so Write can get from a clip pointer to the right track by
 * index, without searching paths. Between reading and writing, a channel's value travels as a
 * vec4, whatever its property. Bind comes before Write, and the clip vector given to it must stay
 * alive and in place, because its address is kept. CheckTrackPaths applies the same path rules
 * without binding.
 */
#include "engine/anim/pose.hpp"

#include <algorithm>

#include "engine/object/scene_object.hpp"

namespace eng {

namespace {

// Position and scale fill xyz and leave w at 0; a rotation uses all four components.
glm::vec4 ReadChannel(const Transform& t, TrackProperty p) {
    switch (p) {
        case TrackProperty::Position:
            return glm::vec4(t.LocalPosition(), 0);
        case TrackProperty::Rotation:
            return QuatToVec(t.LocalRotation());
        case TrackProperty::Scale:
            return glm::vec4(t.LocalScale(), 0);
    }
    return {};
}

// The ends return an input unchanged, so weights outside 0 to 1 act as clamped. Between them, a =
// 2, b = 6, w = 0.25 gives 3, while rotations go through SlerpShort.
glm::vec4 Mix(TrackProperty p, const glm::vec4& a, const glm::vec4& b, float w) {
    if (w >= 1) return b;
    if (w <= 0) return a;
    return p == TrackProperty::Rotation ? SlerpShort(a, b, w) : a + (b - a) * w;
}

}  // namespace

void PoseBinding::Clear() {
    joints_.clear();
    channels_.clear();
    rest_.clear();
    last_.clear();
    held_.clear();
    trackOf_.clear();
    clips_ = nullptr;
    clipCount_ = 0;
}

std::vector<std::string> PoseBinding::Bind(Transform& root, const std::vector<AnimClip>& clips,
                                           bool rootAllowed) {
    Clear();
    std::vector<std::string> missing;
    std::vector<std::string> paths;  // one per joint
    // Gives the track's channel index, adding joint and channel on first use, or -1 if nothing is
    // found. `paths` and `joints_` grow together, so one index serves both.
    auto channelOf = [&](const AnimTrack& track) -> int {
        int joint = -1;
        for (size_t j = 0; j < paths.size(); ++j)
            if (paths[j] == track.path) joint = static_cast<int>(j);
        if (joint < 0) {
            Transform* t = (track.path.empty() && !rootAllowed) ? nullptr : root.Find(track.path);
            if (!t) {
                // The path is not added to `paths`, so another track that names it is looked up
                // and listed again; the sort and unique below reduce the list to one entry per
                // path.
                missing.push_back(track.path);
                return -1;
            }
            joint = static_cast<int>(paths.size());
            paths.push_back(track.path);
            joints_.emplace_back(t);
        }
        if (!joints_[joint]) return -1;  // a path already found missing
        for (size_t c = 0; c < channels_.size(); ++c)
            if (channels_[c].joint == joint && channels_[c].property == track.property)
                return static_cast<int>(c);
        channels_.push_back({joint, track.property});
        rest_.push_back(ReadChannel(*joints_[joint], track.property));
        return static_cast<int>(channels_.size() - 1);
    };
    // First every channel, then the table of which track animates which channel.
    std::vector<std::vector<int>> channelOfTrack(clips.size());
    for (size_t c = 0; c < clips.size(); ++c)
        for (const AnimTrack& track : clips[c].tracks)
            channelOfTrack[c].push_back(channelOf(track));
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

    const size_t n = channels_.size();
    // One row of n entries per clip: with 3 channels, clip 1, channel 2 is entry 1 * 3 + 2 = 5.
    // The row width is final only after every track has gone through channelOf, hence the two
    // passes. If two tracks of a clip share a channel, the later one wins.
    trackOf_.assign(clips.size() * n, -1);
    for (size_t c = 0; c < clips.size(); ++c)
        for (size_t t = 0; t < channelOfTrack[c].size(); ++t)
            if (int ch = channelOfTrack[c][t]; ch >= 0) trackOf_[c * n + ch] = static_cast<int>(t);
    // Starting both at rest gives a Hold or a settling Write valid values before the first pose is
    // written.
    last_ = rest_;
    held_ = rest_;
    clips_ = clips.data();
    clipCount_ = clips.size();
    return missing;
}

glm::vec4 PoseBinding::Value(PoseSource s, size_t channel) const {
    // The table row comes from the clip's position in the bound array, so a clip outside that
    // array gets the rest value.
    if (!s.clip || !clips_ || s.clip < clips_ || s.clip >= clips_ + clipCount_)
        return rest_[channel];
    const size_t c = static_cast<size_t>(s.clip - clips_);
    const int track = trackOf_[c * channels_.size() + channel];
    if (track < 0) return rest_[channel];
    return s.clip->tracks[static_cast<size_t>(track)].Sample(s.clip->ClipTime(s.time));
}

void PoseBinding::Write(PoseSource to, PoseSource from, float weight, float settle) {
    for (size_t i = 0; i < channels_.size(); ++i) {
        Transform* t = joints_[static_cast<size_t>(channels_[i].joint)].Get();
        // A skipped channel keeps its old `last_` value, which a later Hold will pick up.
        if (!t || !t->Object().ActiveInHierarchy()) continue;
        const TrackProperty p = channels_[i].property;
        glm::vec4 v = Value(to, i);
        if (weight < 1) v = Mix(p, Value(from, i), v, weight);
        // Settling comes after the cross-fade: to 10, from 0, weight 0.5 gives 5, then held 1 with
        // settle 0.25 gives 2.
        if (settle < 1) v = Mix(p, held_[i], v, settle);
        // Storing the blended value lets Hold start from what was shown, even in the middle of a
        // fade.
        last_[i] = v;
        switch (p) {
            case TrackProperty::Position:
                t->SetLocalPosition(glm::vec3(v));
                break;
            case TrackProperty::Rotation:
                t->SetLocalRotation(VecToQuat(v));
                break;
            case TrackProperty::Scale:
                t->SetLocalScale(glm::vec3(v));
                break;
        }
    }
}

void CheckTrackPaths(const Transform& root, const std::vector<AnimClip>& clips, bool rootAllowed,
                     const std::string& clipFile, const std::string& file, const std::string& path,
                     Problems& problems) {
    const std::string who = root.Object().Name();
    for (size_t c = 0; c < clips.size(); ++c)
        for (size_t t = 0; t < clips[c].tracks.size(); ++t) {
            const AnimTrack& track = clips[c].tracks[t];
            const std::string head = clipFile + ": /clips/" + std::to_string(c) + "/tracks/" +
                                     std::to_string(t) + "/path: clip \"" + clips[c].name +
                                     "\", track \"" + track.path + "\": ";
            // The same test as in Bind, made before Find so that the message can say why the path
            // is refused.
            if (track.path.empty() && !rootAllowed)
                problems.Add(file, path,
                             head + "names the animated object \"" + who +
                                 "\" itself; its clips move only its children");
            else if (!root.Find(track.path))
                problems.Add(file, path, head + "no such object under \"" + who + "\"");
        }
}

}  // namespace eng
