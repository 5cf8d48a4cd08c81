// Reading field values from scene, prefab and asset files. Codec<T>::Read reads one
// value, or reports a problem at its JSON path and leaves the field at its default.
//
// Formats: numbers, booleans and strings as themselves; vectors as arrays ([x, y, z]);
// colours as [r, g, b] or [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa"; rotations as
// Euler angles in degrees; enums by member name; lists as arrays; records as objects;
// references to objects of the same file as "#id" or "#id/Child/Grandchild" (null for
// none); prefabs by name ("effects/coin_burst").
#pragma once
#include <cfloat>
#include <climits>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <string>
#include <vector>

#include "engine/data/problems.hpp"
#include "engine/data/registry.hpp"
#include "engine/object/ref.hpp"
#include "engine/object/scene_object.hpp"

namespace eng {

class World;
class ContentStore;

std::string JsonKindName(const Json& j);

// Travels by reference through the codecs during one build and gathers what they cannot settle on
// the spot: problems to report and references to resolve. Codecs report here and then return
// normally, so one bad value does not stop the rest of the file from being read.
class BuildContext {
public:
    World* world = nullptr;
    std::string file;
    Problems* problems = nullptr;
    // When false, Codec<Ref<T>> reports a well-formed "#id" instead of recording a fixup; null is
    // still accepted.
    bool allowObjectRefs = true;
    int depth = 0;

    // A reference that has been read but not yet looked up. Waiting until the reading is done lets
    // a field name an object that comes later in the file. `path` is kept so that a failure found
    // then can still be reported at the right place.
    struct Fixup {
        std::string path;
        std::string ref;
        std::function<std::string(SceneObject*)> assign;  // returns an error, or ""
    };
    std::map<std::string, SceneObject*> ids;
    std::vector<Fixup> fixups;

    // With no `problems` set the message is dropped, and the bad value still does not reach its
    // field.
    void Problem(const std::string& path, const std::string& message) {
        if (problems) problems->Add(file, path, message);
    }
    void Expected(const std::string& path, const char* what, const Json& got) {
        Problem(path, std::string("expected ") + what + ", got " + JsonKindName(got));
    }
    // Resolves every recorded reference; unresolved ones are problems.
    void ResolveFixups();
    SceneObject* Lookup(const std::string& ref, std::string& error) const;
};

template <>
struct Codec<bool> {
    static void Read(const Json& j, bool& out, BuildContext& ctx, const std::string& path) {
        if (j.is_boolean())
            out = j.get<bool>();
        else
            ctx.Expected(path, "true or false", j);
    }
};

template <>
struct Codec<int> {
    // The parser stores a number as unsigned, signed or floating, and each kind is range-checked
    // in its own type before the cast. A whole decimal such as 3.0 or 1e3 counts as an integer,
    // while 3.5 falls through to Expected.
    static void Read(const Json& j, int& out, BuildContext& ctx, const std::string& path) {
        // Has to be tested before is_number_integer, which is true for unsigned values too.
        if (j.is_number_unsigned()) {
            // Read as unsigned: a value above INT64_MAX would wrap to a negative one.
            auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(INT32_MAX))
                ctx.Problem(path, "integer out of range");
            else
                out = static_cast<int>(v);
        } else if (j.is_number_integer()) {
            auto v = j.get<int64_t>();
            if (v < INT32_MIN || v > INT32_MAX)
                ctx.Problem(path, "integer out of range");
            else
                out = static_cast<int>(v);
        } else if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>()) {
            double v = j.get<double>();
            // Must come before the cast, since converting a double outside the range of int is
            // undefined. Infinity equals its own floor and is stopped here; NaN is not equal to
            // itself, so it never gets this far.
            if (v < INT32_MIN || v > INT32_MAX)
                ctx.Problem(path, "integer out of range");
            else
                out = static_cast<int>(v);
        } else {
            ctx.Expected(path, "an integer", j);
        }
    }
};

template <>
struct Codec<float> {
    static void Read(const Json& j, float& out, BuildContext& ctx, const std::string& path) {
        if (j.is_number()) {
            double v = j.get<double>();
            // Checked while still a double, because a value such as 1e39 has no float to convert
            // to. Very small values are not refused: 1e-50 simply becomes 0.
            if (!std::isfinite(v) || std::abs(v) > FLT_MAX)
                ctx.Problem(path, "number out of range");
            else
                out = static_cast<float>(v);
        } else {
            ctx.Expected(path, "a number", j);
        }
    }
};

template <>
struct Codec<std::string> {
    static void Read(const Json& j, std::string& out, BuildContext& ctx, const std::string& path) {
        if (j.is_string())
            out = j.get<std::string>();
        else
            ctx.Expected(path, "a string", j);
    }
};

namespace detail {
bool ReadFloats(const Json& j, float* out, int minCount, int maxCount, BuildContext& ctx,
                const std::string& path);
bool ReadHexColor(const std::string& s, glm::vec4& out);
}  // namespace detail

template <>
struct Codec<glm::vec2> {
    static void Read(const Json& j, glm::vec2& out, BuildContext& ctx, const std::string& path) {
        // A local array, so that a read that fails partway leaves `out` as it was.
        float v[2];
        if (detail::ReadFloats(j, v, 2, 2, ctx, path)) out = {v[0], v[1]};
    }
};
template <>
struct Codec<glm::vec3> {
    static void Read(const Json& j, glm::vec3& out, BuildContext& ctx, const std::string& path) {
        float v[3];
        if (detail::ReadFloats(j, v, 3, 3, ctx, path)) out = {v[0], v[1], v[2]};
    }
};
// Colours: glm::vec4 is RGBA.
template <>
struct Codec<glm::vec4> {
    static void Read(const Json& j, glm::vec4& out, BuildContext& ctx, const std::string& path) {
        if (j.is_string()) {
            // Unlike the array form below, this writes straight into `out`, so the default
            // survives a bad string only if ReadHexColor leaves `out` alone when it returns false.
            if (!detail::ReadHexColor(j.get<std::string>(), out))
                ctx.Problem(path, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            return;
        }
        // Alpha starts at 1 because three numbers are enough here: [1, 0, 0] becomes {1, 0, 0, 1}.
        float v[4] = {0, 0, 0, 1};
        if (detail::ReadFloats(j, v, 3, 4, ctx, path)) out = {v[0], v[1], v[2], v[3]};
    }
};
template <>
struct Codec<glm::quat> {
    static void Read(const Json& j, glm::quat& out, BuildContext& ctx, const std::string& path);
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    // A name's position in EnumNames<E>::names is taken as the enumerator's value, so the
    // enumerators must count up from 0 without gaps, in the order of the names. A plain index
    // works as well: with three names, 0 to 2 are accepted and 3 is reported.
    static void Read(const Json& j, E& out, BuildContext& ctx, const std::string& path) {
        if (j.is_string()) {
            auto s = j.get<std::string>();
            for (int i = 0; i < EnumNames<E>::count; ++i)
                if (s == EnumNames<E>::names[i]) {
                    out = static_cast<E>(i);
                    return;
                }
            std::string choices;
            for (int i = 0; i < EnumNames<E>::count; ++i)
                choices += (i ? ", " : "") + std::string(EnumNames<E>::names[i]);
            ctx.Problem(path, "unknown value \"" + s + "\" (one of: " + choices + ")");
        } else if (j.is_number_integer()) {
            // An unsigned value above INT64_MAX turns negative here and is caught by the lower
            // bound.
            auto v = j.get<int64_t>();
            if (v < 0 || v >= EnumNames<E>::count)
                ctx.Problem(path, "value " + std::to_string(v) + " out of range");
            else
                out = static_cast<E>(v);
        } else {
            ctx.Expected(path, "a name", j);
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    // Replaces the list instead of adding to it, so elements set by default are lost once an array
    // is given; a value of another kind leaves them in place. An element that fails to read keeps
    // its own default and its position, and is reported under its index, such as "points/2" for
    // the third.
    static void Read(const Json& j, std::vector<T>& out, BuildContext& ctx,
                     const std::string& path) {
        if (!j.is_array()) {
            ctx.Expected(path, "a list", j);
            return;
        }
        // Sized first: references inside the elements are filled in later and need
        // the elements to stay where they are.
        out.clear();
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            Codec<T>::Read(j[i], out[i], ctx, path + "/" + std::to_string(i));
    }
    // Exists only where the element's codec can name assets itself. A value that is not a list is
    // passed over without a message, because Read reports it.
    static void Fetches(const Json& j,
                        std::vector<AssetFetch>& out) requires FetchesAssets<Codec<T>> {
        if (!j.is_array()) return;
        for (const Json& e : j) Codec<T>::Fetches(e, out);
    }
};

// Records: plain structs with a static Reflect.
void ReadRecordFields(const ClassInfo& info, void* self, const Json& j, BuildContext& ctx,
                      const std::string& path);
// The assets named by the values of fields of `info` in the object `j`, in reading order.
void RecordFieldFetches(const ClassInfo& info, const Json& j, std::vector<AssetFetch>& out);

// Enums are left out because the enum codec above would match them too and make the choice
// ambiguous. Components are left out even when they have a Reflect, so they cannot be read as
// plain records.
template <class T>
struct Codec<
    T, std::enable_if_t<Reflectable<T> && !std::is_base_of_v<Component, T> && !std::is_enum_v<T>>> {
    // Filled once for each T, on first use, by running T::Reflect on an empty ClassInfo. Read and
    // Fetches share the result, and the reference stays good until the program exits.
    static const ClassInfo& Info() {
        static ClassInfo info = [] {
            ClassInfo i;
            i.type = typeid(T);
            TypeBuilder<T> b(i);
            T::Reflect(b);
            return i;
        }();
        return info;
    }
    static void Read(const Json& j, T& out, BuildContext& ctx, const std::string& path) {
        // The type is lost in the void pointer, so Info() has to describe exactly T for the fields
        // to be written in the right places.
        ReadRecordFields(Info(), &out, j, ctx, path);
    }
    static void Fetches(const Json& j, std::vector<AssetFetch>& out) {
        RecordFieldFetches(Info(), j, out);
    }
};

// References to objects of the same file.
template <class T>
struct Codec<Ref<T>> {
    // Checks the form of the reference now and leaves finding the object to a fixup. Until that
    // runs, `out` still holds its earlier value.
    static void Read(const Json& j, Ref<T>& out, BuildContext& ctx, const std::string& path) {
        if (j.is_null()) {
            out.Reset();
            return;
        }
        if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '#') {
            ctx.Expected(path, "a reference \"#id\"", j);
            return;
        }
        if (!ctx.allowObjectRefs) {
            ctx.Problem(path, "a data asset cannot refer to scene objects");
            return;
        }
        // The lambda runs after this call has returned, so the Ref must still exist at this same
        // address when the fixups are resolved. Moving or copying the owning object in between
        // would leave the pointer aimed at the old place.
        Ref<T>* target = &out;
        ctx.fixups.push_back({path, j.get<std::string>(), [target](SceneObject* o) -> std::string {
                                  // T decides at compile time what is stored: the object, its
                                  // transform or one of its components. `o` must not be null, as
                                  // the last two cases use it directly.
                                  if constexpr (std::is_same_v<T, SceneObject>) {
                                      *target = Ref<SceneObject>(o);
                                  } else if constexpr (std::is_same_v<T, Transform>) {
                                      *target = Ref<Transform>(&o->GetTransform());
                                  } else {
                                      T* c = o->GetComponent<T>();
                                      // Leaves the target unchanged and returns the text of the
                                      // problem, with the component's registered name when the
                                      // registry knows the type.
                                      if (!c) {
                                          const ClassInfo* info = TypeRegistry::Global().Find<T>();
                                          return "object \"" + o->Name() + "\" has no " +
                                                 (info ? info->name
                                                       : std::string("component of that type"));
                                      }
                                      *target = Ref<T>(c);
                                  }
                                  return "";
                              }});
    }
};

}  // namespace eng
