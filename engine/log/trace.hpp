// The run trace: one JSON object per line for each thing that happens in the game
// ({"frame":F,"t":T,"event":"state","state":"Waiting"}). Tests, the bot and level
// designers read a run through it.
//
// Events are emitted from the game's hot paths (a coin taken, a sound played), so an
// event costs nothing while no trace is on: the fields of a braced list
// (`Trace::Emit("coin", {{"coin", Name()}, {"balance", money}})`) are only looked at,
// and the JSON line is built, when something prints or listens.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

namespace eng {

// One field of an event as the caller holds it: a key and a view of a value that lives
// until the end of the Emit call's statement. Turned into JSON only when a trace is on,
// with the same kind the value would have as JSON (integers stay integers, floats
// become numbers with a fraction).
class TraceField {
public:
    template <class V>
    TraceField(std::string_view key, const V& value) : key_(key) {
        if constexpr (std::is_same_v<V, bool>) {
            kind_ = Kind::Bool;
            b_ = value;
        } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
            kind_ = Kind::Int;
            i_ = value;
        } else if constexpr (std::is_integral_v<V>) {
            kind_ = Kind::Unsigned;
            u_ = value;
        } else if constexpr (std::is_floating_point_v<V>) {
            kind_ = Kind::Float;
            d_ = static_cast<double>(value);
        } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
            kind_ = Kind::String;
            s_ = std::string_view(value);
        } else {
            // Lists, JSON and whatever else converts: made only when needed.
            kind_ = Kind::Other;
            other_ = {&value, [](const void* v) {
                          return nlohmann::ordered_json(*static_cast<const V*>(v));
                      }};
        }
    }
    std::string_view Key() const { return key_; }
    nlohmann::ordered_json Value() const;

private:
    enum class Kind { Bool, Int, Unsigned, Float, String, Other };
    struct Other {
        const void* value;
        nlohmann::ordered_json (*make)(const void*);
    };
    std::string_view key_;
    Kind kind_;
    union {
        bool b_;
        int64_t i_;
        uint64_t u_;
        double d_;
        std::string_view s_;
        Other other_;
    };
};

class Trace {
public:
    using Sink = std::function<void(const nlohmann::ordered_json&)>;

    // Printing to stdout is off unless switched on (--trace).
    static void SetPrinting(bool on);
    static bool Printing();
    static bool Active();  // printing or at least one sink

    // frame, t and event come first, then the fields in the order given.
    static void Emit(std::string_view event);
    static void Emit(std::string_view event, std::initializer_list<TraceField> fields);
    // `fields` must be a JSON object. Callers that assemble one step by step check
    // Active() first, so that nothing is built for no one.
    static void Emit(std::string_view event, const nlohmann::ordered_json& fields);

    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Records every trace event while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    const std::vector<nlohmann::ordered_json>& Events() const { return events_; }
    std::vector<nlohmann::ordered_json> Of(std::string_view event) const;
    void Clear() { events_.clear(); }

private:
    std::vector<nlohmann::ordered_json> events_;
    int sink_;
};

}  // namespace eng
