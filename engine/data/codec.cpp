/*
 * Turns JSON values into C++ field values and reports whatever doesn't fit as a problem tied to
 * its JSON path, so one run can collect several errors. ReadRecordFields matches the keys of an
 * object to a class's registered fields and hands each value to that field's reader. References
 * between objects take a second pass: they wait in the context's fixups until ResolveFixups looks
 * each one up by id, so the ids must be filled in before it runs.
 */
#include "engine/data/codec.hpp"

#include <cfloat>

#include "engine/object/transform.hpp"

namespace eng {

std::string JsonKindName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

namespace detail {

// A value that isn't a list gets count -1, so with a non-negative minCount it fails the same check
// as a list of the wrong length. On failure `out` may already hold the leading elements, so
// callers must use it only when this returns true.
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, BuildContext& ctx,
                const std::string& path) {
    int n = j.is_array() ? static_cast<int>(j.size()) : -1;
    if (n < minCount || n > maxCount) {
        std::string want = minCount == maxCount
                               ? "a list of " + std::to_string(minCount) + " numbers"
                               : "a list of " + std::to_string(minCount) + " to " +
                                     std::to_string(maxCount) + " numbers";
        ctx.Expected(path, want.c_str(), j);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const Json& v = j[static_cast<size_t>(i)];
        if (!v.is_number()) {
            ctx.Expected(path + "/" + std::to_string(i), "a number", v);
            return false;
        }
        // Checked as a double before narrowing: 1e39 is finite as a double but lies beyond the
        // float range.
        if (!std::isfinite(v.get<double>()) || std::abs(v.get<double>()) > FLT_MAX) {
            ctx.Problem(path + "/" + std::to_string(i), "number out of range");
            return false;
        }
        out[i] = v.get<float>();
    }
    return true;
}

// Takes six or eight hex digits after the '#'; with six, alpha stays 1. "#ff8000" gives (1, 0.502,
// 0, 1), since 0x80 is 128 and 128 / 255 is about 0.502. `out` is written only on success.
bool ReadHexColor(const std::string& s, glm::vec4& out) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char ch = s[1 + i * 2 + static_cast<size_t>(k)];
            int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        c[i] = static_cast<float>(v) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

}  // namespace detail

void Codec<glm::quat>::Read(const Json& j, glm::quat& out, BuildContext& ctx,
                            const std::string& path) {
    float v[3];
    if (detail::ReadFloats(j, v, 3, 3, ctx, path)) out = QuatFromEuler({v[0], v[1], v[2]});
}

// Fields whose keys are absent are left as they were, and an unknown key doesn't stop the
// remaining ones from being read.
void ReadRecordFields(const ClassInfo& info, void* self, const Json& j, BuildContext& ctx,
                      const std::string& path) {
    if (!j.is_object()) {
        ctx.Expected(path, "an object", j);
        return;
    }
    for (auto& [key, value] : j.items()) {
        const FieldInfo* f = info.FindField(key);
        if (!f) {
            ctx.Problem(path + "/" + key, "unknown field \"" + key + "\"");
            continue;
        }
        f->read(self, value, ctx, path + "/" + key);
    }
}

// Skips wrong shapes and unknown keys silently, as ReadRecordFields reports those.
void RecordFieldFetches(const ClassInfo& info, const Json& j, std::vector<AssetFetch>& out) {
    if (!j.is_object()) return;
    for (auto& [key, value] : j.items())
        if (const FieldInfo* f = info.FindField(key); f && f->fetches) f->fetches(value, out);
}

// Drops the first character unchecked, so `ref` must not be empty. The split is at the first
// slash: "#player/Arm/Hand" looks up id "player", then finds "Arm/Hand" beneath it. With nothing
// after the slash, the object itself is returned.
SceneObject* BuildContext::Lookup(const std::string& ref, std::string& error) const {
    std::string body = ref.substr(1);
    std::string id = body, rest;
    if (auto slash = body.find('/'); slash != std::string::npos) {
        id = body.substr(0, slash);
        rest = body.substr(slash + 1);
    }
    auto it = ids.find(id);
    if (it == ids.end()) {
        error = "reference \"" + ref + "\" names no object of this file";
        return nullptr;
    }
    SceneObject* o = it->second;
    if (!rest.empty()) {
        Transform* t = o->GetTransform().Find(rest);
        if (!t) {
            error =
                "reference \"" + ref + "\": \"" + o->Name() + "\" has no child \"" + rest + "\"";
            return nullptr;
        }
        o = &t->Object();
    }
    return o;
}

void BuildContext::ResolveFixups() {
    for (auto& f : fixups) {
        std::string error;
        SceneObject* o = Lookup(f.ref, error);
        if (!o) {
            Problem(f.path, error);
            continue;
        }
        // The assigner can still refuse an object that was found; a non-empty string is its
        // reason.
        error = f.assign(o);
        if (!error.empty()) Problem(f.path, "reference \"" + f.ref + "\": " + error);
    }
    fixups.clear();
}

}  // namespace eng
