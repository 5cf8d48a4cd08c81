/*
 * Reads the keyframed tracks of animation clips from JSON and samples them at a given time. There
 * are two ways in: ParseClipTracks uses TrackReader, which reports each fault with its place in
 * the file, while ReadPlainClip is a direct reader that answers yes or no. Both store keys through
 * AddKey and close a track with FinishTrack, so the same text gives the same track either way. The
 * clip's length and loop flag have to be known before that, because keys are clamped to the length
 * and the slopes depend on both. AnimTrack::Sample then relies on the sorted times and finished
 * slopes.
 */
#include "engine/anim/clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/data/plain_json.hpp"
#include "engine/object/transform.hpp"

namespace eng {

// These words are also the file format: ReadProperty compares the text of a track against them, so
// a change here changes which files are accepted. PROPERTIES repeats them for the plain reader.
const char* TrackPropertyName(TrackProperty p) {
    switch (p) {
        case TrackProperty::Position:
            return "position";
        case TrackProperty::Rotation:
            return "rotation";
        case TrackProperty::Scale:
            return "scale";
    }
    return "?";
}

// Turns at an even rate from a to b, both unit quaternions. A quaternion and its negative are the
// same rotation, so a negative dot product flips b to take the shorter way. For a 90 degree turn d
// is 0.707 and theta 45 degrees, half the turn; at t = 0.5 each side weighs 0.383 / 0.707 = 0.541.
glm::vec4 SlerpShort(const glm::vec4& a, const glm::vec4& bIn, float t) {
    glm::vec4 b = bIn;
    float d = glm::dot(a, b);
    if (d < 0) {
        b = -b;
        d = -d;
    }
    // Nearly the same rotation: a straight blend is as good and avoids dividing by ~0.
    if (d > 0.9995f) return glm::normalize(a + (b - a) * t);
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    return (a * std::sin((1 - t) * theta) + b * std::sin(t * theta)) / s;
}

// Maps a running time into the clip: with length 1, time 2.25 gives 0.25 when looping and 1 when
// not. A time of exactly the length wraps to 0 in a loop. The negated test also catches a length
// that is NaN.
float AnimClip::ClipTime(float t) const {
    if (!(length > 0) || !std::isfinite(t) || t <= 0) return 0;
    if (!loop) return std::min(t, length);
    return std::fmod(t, length);
}

// Needs times in rising order with one value for each, and for a smooth track one slope for each
// as well. Times outside the keys hold the first or last value.
glm::vec4 AnimTrack::Sample(float t) const {
    const size_t n = times.size();
    if (n == 0) return {};
    if (t <= times.front()) return values.front();
    if (t >= times.back()) return values.back();
    // The two returns above leave t strictly between the first and last key, so both i and i + 1
    // are valid. With times 0, 1, 2 and t = 1.5, upper_bound finds index 2 and i is 1. A t exactly
    // on a key starts the span after it.
    const size_t i =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) -
        1;  // times[i] <= t < times[i + 1]
    if (interpolation == Interpolation::Step) return values[i];
    const float t0 = times[i], t1 = times[i + 1];
    const float span = t1 - t0;
    const float s = (t - t0) / span;
    const glm::vec4& a = values[i];
    const glm::vec4& b = values[i + 1];
    const bool rotation = property == TrackProperty::Rotation;
    if (interpolation == Interpolation::Linear)
        return rotation ? SlerpShort(a, b, s) : a + (b - a) * s;
    // Cubic Hermite weights. Slopes are per second, so they are multiplied by the span to match s,
    // which runs from 0 to 1. At s = 0.5 the two values weigh 0.5 each and the slopes 0.125 and
    // -0.125.
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    glm::vec4 v = h00 * a + h10 * span * slopes[i] + h01 * b + h11 * span * slopes[i + 1];
    if (rotation) {
        // Blending the four components separately does not keep unit length, so the result is
        // scaled back. Where it nearly cancels out there is no direction to scale, and the earlier
        // key is used.
        const float len = glm::length(v);
        return len > 1e-6f ? v / len : a;
    }
    return v;
}

namespace {

// Slopes through the neighbouring keys; flat at the ends, except across the seam of a
// looping clip whose track covers the whole clip.
void ComputeSlopes(AnimTrack& t, const AnimClip& clip) {
    const size_t n = t.values.size();
    // Zero slopes are what leaves the ends flat; the loop below fills the inner keys only. Keys 0,
    // 2, 3 at times 0, 0.5, 1 give the middle one (3 - 0) / 1 = 3 per second.
    t.slopes.assign(n, glm::vec4(0));
    for (size_t i = 1; i + 1 < n; ++i)
        t.slopes[i] = (t.values[i + 1] - t.values[i - 1]) / (t.times[i + 1] - t.times[i - 1]);
    // The exact comparison with the length works because AddKey clamps the last key to it and
    // stores it as the same float type.
    const bool seam = clip.loop && n >= 3 && t.times.front() == 0 && t.times.back() == clip.length;
    if (!seam) return;
    glm::vec4 before = t.values[n - 2];
    glm::vec4 after = t.values[1];
    if (t.property == TrackProperty::Rotation) {
        // The seam's neighbours must sit on the side of the first key.
        if (glm::dot(before, t.values.front()) < 0) before = -before;
        if (glm::dot(after, t.values.front()) < 0) after = -after;
    }
    // Time from the last inner key, across the seam, to the second key: in a clip of length 1 with
    // keys at 0, 0.25, 0.75 and 1 it is 0.25 + 0.25 = 0.5. The first and last key then share one
    // slope, so the loop passes the seam without a jerk.
    const float span = t.times[1] + (clip.length - t.times[n - 2]);
    glm::vec4 slope = (after - before) / span;
    t.slopes.front() = slope;
    // The last key may sit on the other side of the sphere from the first.
    if (t.property == TrackProperty::Rotation && glm::dot(t.values.back(), t.values.front()) < 0)
        slope = -slope;
    t.slopes.back() = slope;
}

// A key read from the file (time in seconds, value as written) added to the track.
void AddKey(AnimTrack& track, double t, const glm::vec3& v, float length) {
    // The length is a float and t a double: a key written at 0.7 lies just above the float nearest
    // 0.7, and the clamp brings it back onto the clip's end.
    track.times.push_back(static_cast<float>(std::min<double>(t, length)));
    if (track.property == TrackProperty::Rotation) {
        glm::vec4 q = QuatToVec(QuatFromEuler(v));
        // Keeps neighbouring keys on the same side of the sphere, so that the smooth blend and its
        // slopes take the short way round. The sign follows the previous key, not the first one,
        // so a long turn can end on the opposite side; ComputeSlopes allows for that at the seam.
        if (!track.values.empty() && glm::dot(q, track.values.back()) < 0) q = -q;
        track.values.push_back(q);
    } else {
        track.values.emplace_back(v, 0);
    }
}

// Call it once, after the last key is added. Step and linear tracks keep no slopes, since Sample
// does not read them for those.
void FinishTrack(AnimTrack& track, const AnimClip& clip) {
    if (track.interpolation == Interpolation::Smooth && !track.values.empty())
        ComputeSlopes(track, clip);
}

// The rules TrackReader reports on, for the plain reader, which only says yes or no.
constexpr double KEY_TIME_SLACK = 1e-6;  // a last key a rounding past the clip's length
// Limit on the size of a key's component, shared by both readers so that they accept the same
// files; 1e6 itself still passes.
constexpr double MAX_KEY_VALUE = 1e6;

// Reads one track at a time and carries on after a fault, so that one load can list many of them.
// It holds references to the file name, the clip and the problem list, which must outlive it; who_
// names the current track in each message.
class TrackReader {
public:
    TrackReader(const std::string& file, const AnimClip& clip, Problems& problems)
        : file_(file), clip_(clip), problems_(problems) {}

    void Problem(const std::string& path, const std::string& message) {
        problems_.Add(file_, path, who_ + message);
    }

    bool Read(const Json& j, const std::string& path, size_t index, AnimTrack& track) {
        // Until the path is read, the track can be named only by its index.
        who_ = "clip \"" + clip_.name + "\", track " + std::to_string(index) + ": ";
        if (!j.is_object()) {
            Problem(path, "expected an object, got " + JsonKindName(j));
            return false;
        }
        // The list is shared with earlier tracks, so success is judged by whether it grew during
        // this one, not by whether it is empty.
        const size_t before = problems_.Size();
        for (auto& [key, value] : j.items())
            if (key != "path" && key != "property" && key != "interpolation" && key != "keys")
                Problem(path + "/" + key, "unknown key \"" + key + "\"");
        auto p = j.find("path");
        if (p == j.end())
            Problem(path, "missing \"path\"");
        else if (!p->is_string())
            Problem(path + "/path", "expected a string, got " + JsonKindName(*p));
        else
            track.path = p->get<std::string>();
        who_ = "clip \"" + clip_.name + "\", track \"" + track.path + "\": ";
        // The order of these three matters. ReadKeys needs the property to turn Euler angles into
        // quaternions, and it ends with FinishTrack, which needs the interpolation to decide on
        // slopes.
        ReadProperty(j, path, track);
        ReadInterpolation(j, path, track);
        ReadKeys(j, path, track);
        return problems_.Size() == before;
    }

private:
    void ReadProperty(const Json& j, const std::string& path, AnimTrack& track) {
        auto p = j.find("property");
        if (p == j.end()) return Problem(path, "missing \"property\"");
        const std::string at = path + "/property";
        if (!p->is_string()) return Problem(at, "expected a string, got " + JsonKindName(*p));
        const std::string name = p->get<std::string>();
        for (TrackProperty tp :
             {TrackProperty::Position, TrackProperty::Rotation, TrackProperty::Scale})
            if (name == TrackPropertyName(tp)) {
                track.property = tp;
                return;
            }
        Problem(at, "unknown property \"" + name + "\" (one of: position, rotation, scale)");
    }

    void ReadInterpolation(const Json& j, const std::string& path, AnimTrack& track) {
        auto p = j.find("interpolation");
        // The interpolation may be left out; the track then keeps the default it was built with.
        if (p == j.end()) return;
        const std::string at = path + "/interpolation";
        if (!p->is_string()) return Problem(at, "expected a string, got " + JsonKindName(*p));
        const std::string name = p->get<std::string>();
        if (name == "step")
            track.interpolation = Interpolation::Step;
        else if (name == "linear")
            track.interpolation = Interpolation::Linear;
        else if (name == "smooth")
            track.interpolation = Interpolation::Smooth;
        else
            Problem(at, "unknown interpolation \"" + name + "\" (one of: step, linear, smooth)");
    }

    static std::string Seconds(double t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g s", t);
        return buf;
    }

    void ReadKeys(const Json& j, const std::string& path, AnimTrack& track) {
        auto k = j.find("keys");
        if (k == j.end()) return Problem(path, "missing \"keys\"");
        const std::string at = path + "/keys";
        if (!k->is_array()) return Problem(at, "expected a list, got " + JsonKindName(*k));
        if (k->empty()) return Problem(at, "a track needs at least one key");
        // Below any valid time, so a first key at 0 passes the rising-order test.
        double last = -1;
        for (size_t i = 0; i < k->size(); ++i) {
            const Json& key = (*k)[i];
            const std::string kp = at + "/" + std::to_string(i);
            if (!key.is_array() || key.size() != 2) {
                Problem(kp, "expected [time, [x, y, z]], got " +
                                (key.is_array() ? "a list of " + std::to_string(key.size())
                                                : JsonKindName(key)));
                continue;
            }
            const Json& time = key[0];
            if (!time.is_number() || !std::isfinite(time.get<double>())) {
                Problem(kp + "/0", time.is_number()
                                       ? std::string("time is not finite")
                                       : "expected a time in seconds, got " + JsonKindName(time));
                continue;
            }
            const double t = time.get<double>();
            // Negative times are tested first: a first key at -2 is also not after -1, and would
            // otherwise be reported against a key that does not exist.
            if (t < 0)
                Problem(kp + "/0", "key time " + Seconds(t) + " is negative");
            else if (t <= last)
                Problem(kp + "/0", "key time " + Seconds(t) + " is not after the key before it (" +
                                       Seconds(last) + "): keys go in rising time order");
            else if (t > clip_.length + KEY_TIME_SLACK)
                Problem(kp + "/0", "key time " + Seconds(t) + " is past the clip's length (" +
                                       Seconds(clip_.length) + ")");
            // Keeps the latest time seen, so after keys at 0, 2, 1 and 1.5 both of the last two
            // are reported against 2. A key with a bad time still has its value checked and may
            // still be added; Read returns false, and the caller drops the whole track.
            last = std::max(last, t);
            glm::vec3 v;
            if (!ReadValue(key[1], kp + "/1", track.property, v)) continue;
            AddKey(track, t, v, clip_.length);
        }
        FinishTrack(track, clip_);
    }

    // Stops at the first bad component of a value, when out may be partly filled; ReadKeys then
    // skips the key.
    bool ReadValue(const Json& v, const std::string& at, TrackProperty property, glm::vec3& out) {
        const std::string what = std::string("a ") + TrackPropertyName(property) + " value";
        if (!v.is_array())
            return Problem(at, what + " is a list of 3 numbers, got " + JsonKindName(v)), false;
        if (v.size() != 3)
            return Problem(at, what + " needs 3 numbers, got " + std::to_string(v.size())), false;
        for (int c = 0; c < 3; ++c) {
            if (!v[c].is_number())
                return Problem(at + "/" + std::to_string(c),
                               "expected a number, got " + JsonKindName(v[c])),
                       false;
            const double d = v[c].get<double>();
            if (!std::isfinite(d) || std::fabs(d) > MAX_KEY_VALUE)
                return Problem(at + "/" + std::to_string(c), "number is not finite"), false;
            out[c] = static_cast<float>(d);
        }
        return true;
    }

    const std::string& file_;
    const AnimClip& clip_;
    Problems& problems_;
    std::string who_;
};

}  // namespace

// The clip's name, length and loop flag must be set before the call, since messages, key checks
// and slopes use them. A clip without tracks is accepted. A faulty track is left out while the
// rest are still read, so the caller has to look at the problems to learn whether the clip is
// complete.
void ParseClipTracks(const Json& clipJson, const std::string& file, const std::string& path,
                     AnimClip& clip, Problems& problems) {
    auto it = clipJson.find("tracks");
    if (it == clipJson.end()) return;
    const std::string at = path + "/tracks";
    if (!it->is_array()) {
        problems.Add(file, at, "expected a list, got " + JsonKindName(*it));
        return;
    }
    TrackReader reader(file, clip, problems);
    for (size_t i = 0; i < it->size(); ++i) {
        AnimTrack track;
        const std::string tp = at + "/" + std::to_string(i);
        if (!reader.Read((*it)[i], tp, i, track)) continue;
        // Two tracks may share a path if they drive different properties. Of a true pair the first
        // is kept and the second reported; a track rejected earlier is not in the list and does
        // not count.
        bool twice = false;
        for (size_t o = 0; o < clip.tracks.size() && !twice; ++o)
            if (clip.tracks[o].path == track.path && clip.tracks[o].property == track.property) {
                problems.Add(file, tp,
                             "clip \"" + clip.name + "\", track \"" + track.path + "\": a second " +
                                 TrackPropertyName(track.property) + " track for the same object");
                twice = true;
            }
        if (!twice) clip.tracks.push_back(std::move(track));
    }
}

namespace {

constexpr std::pair<std::string_view, TrackProperty> PROPERTIES[] = {
    {"position", TrackProperty::Position},
    {"rotation", TrackProperty::Rotation},
    {"scale", TrackProperty::Scale}};
// The same words as in ReadInterpolation. One added to a single place would make the two readers
// disagree.
constexpr std::pair<std::string_view, Interpolation> INTERPOLATIONS[] = {
    {"step", Interpolation::Step},
    {"linear", Interpolation::Linear},
    {"smooth", Interpolation::Smooth}};

// The value `text` names in `names`, if any.
template <class E, size_t N>
bool Named(std::string_view text, const std::pair<std::string_view, E> (&names)[N], E& out) {
    // When nothing matches, out keeps its old value.
    for (const auto& [name, value] : names)
        if (text == name) {
            out = value;
            return true;
        }
    return false;
}

// One track of a plain clip, or false where TrackReader or ParseClipTracks would report
// something (or the text is not plain). `times` and `values` are scratch lists kept
// across the clip's tracks.
bool ReadPlainTrack(PlainJsonReader& r, const AnimClip& clip, std::vector<double>& times,
                    std::vector<glm::vec3>& values, AnimTrack& track) {
    // Each flag marks a key as seen. A repeated key fails its own test, falls through to the last
    // branch and makes the track not plain.
    bool path = false, property = false, interpolation = false, keys = false;
    times.clear();
    values.clear();
    if (!r.Take('{')) return false;
    do {
        std::string_view key, text;
        if (!r.String(key) || !r.Take(':')) return false;
        if (key == "path" && !path) {
            if (!r.String(text)) return false;
            track.path = text;
            path = true;
        } else if (key == "property" && !property) {
            if (!r.String(text) || !Named(text, PROPERTIES, track.property)) return false;
            property = true;
        } else if (key == "interpolation" && !interpolation) {
            if (!r.String(text) || !Named(text, INTERPOLATIONS, track.interpolation)) return false;
            interpolation = true;
        } else if (key == "keys" && !keys) {
            if (!r.Take('[')) return false;
            double last = -1;
            do {
                double t;
                if (!r.Take('[') || !r.Number(t) || !r.Take(',') || !r.Take('[')) return false;
                // The time rules of ReadKeys in one test; rejecting at once means last needs no
                // maximum here.
                if (t < 0 || t <= last || t > clip.length + KEY_TIME_SLACK) return false;
                last = t;
                glm::vec3 v;
                for (int c = 0; c < 3; ++c) {
                    double d;
                    if ((c > 0 && !r.Take(',')) || !r.Number(d) || std::fabs(d) > MAX_KEY_VALUE)
                        return false;
                    v[c] = static_cast<float>(d);
                }
                if (!r.Take(']') || !r.Take(']')) return false;
                times.push_back(t);
                values.push_back(v);
            } while (r.Take(','));
            if (!r.Take(']')) return false;
            keys = true;
        } else {
            return false;  // unknown, or given twice
        }
    } while (r.Take(','));
    // Interpolation is the one key that may be missing, as in TrackReader.
    if (!r.Take('}') || !path || !property || !keys) return false;
    for (const AnimTrack& other : clip.tracks)
        if (other.path == track.path && other.property == track.property) return false;
    track.times.reserve(times.size());
    track.values.reserve(times.size());
    // Keys are converted only now because the file may give the property or the interpolation
    // after them, and AddKey must know whether the values are angles.
    for (size_t i = 0; i < times.size(); ++i) AddKey(track, times[i], values[i], clip.length);
    FinishTrack(track, clip);
    return true;
}

}  // namespace

// Returns true only for a clip that was read to its end. On false the clip may already hold a
// name, a length or some tracks, so the caller must not go on using it as it stands.
bool ReadPlainClip(std::string_view text, AnimClip& clip) {
    PlainJsonReader r(text);
    std::vector<double> times;
    std::vector<glm::vec3> values;
    auto readTracks = [&] {
        if (!r.Take('[')) return false;
        // An empty track list is fine here, while an empty key list is not: ReadPlainTrack expects
        // a key right after the bracket.
        if (r.Take(']')) return true;
        do {
            AnimTrack track;
            if (!ReadPlainTrack(r, clip, times, values, track)) return false;
            clip.tracks.push_back(std::move(track));
        } while (r.Take(','));
        return r.Take(']');
    };
    bool named = false, timed = false, looped = false, tracked = false;
    size_t later = std::string_view::npos;  // where the tracks begin, when read after the rest
    if (!r.Take('{')) return false;
    do {
        std::string_view key;
        if (!r.String(key) || !r.Take(':')) return false;
        if (key == "name" && !named) {
            std::string_view name;
            if (!r.String(name) || name.empty()) return false;
            clip.name = name;
            named = true;
        } else if (key == "length" && !timed) {
            double length;
            if (!r.Number(length) || !(length > 0)) return false;
            clip.length = static_cast<float>(length);
            timed = true;
        } else if (key == "loop" && !looped) {
            if (!r.Bool(clip.loop)) return false;
            looped = true;
        } else if (key == "tracks" && !tracked) {
            // The keys need the length and the loop flag: tracks written before them (or
            // with the flag left out) are read once the rest is known.
            tracked = true;
            // Both are needed, even if the length is already known: with name, length, tracks and
            // then loop, reading at once would compute the seam slopes from the default flag.
            if (timed && looped) {
                if (!readTracks()) return false;
            } else {
                later = r.At();
                if (!r.SkipList()) return false;
            }
        } else {
            return false;  // unknown, or given twice
        }
    } while (r.Take(','));
    // Anything after the closing brace makes the text not plain. This is checked before going back
    // for the tracks, because Seek moves the reader away from the end.
    if (!r.Take('}') || !r.AtEnd() || !named || !timed) return false;
    if (later == std::string_view::npos) return true;
    r.Seek(later);
    return readTracks();
}

}  // namespace eng
