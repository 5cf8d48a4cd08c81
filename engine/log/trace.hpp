// The run trace: one JSON object per line for each thing that happens in the game
// ({"frame":F,"t":T,"event":"state","state":"Waiting"}). Tests, the bot and level
// designers read a run through it.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace eng {

class Trace {
public:
    using Sink = std::function<void(const nlohmann::ordered_json&)>;

    // Printing to stdout is off unless switched on (--trace).
    static void SetPrinting(bool on);
    static bool Printing();
    static bool Active();  // printing or at least one sink

    // `fields` must be a JSON object; frame, t and event are put first.
    static void Emit(std::string_view event,
                     nlohmann::ordered_json fields = nlohmann::ordered_json::object());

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
