/*
 * Builds one JSON object per event and hands it to stdout, when printing is on, and to the
 * registered sinks. The Emit overloads return early while nobody listens; otherwise Head starts
 * the line, the fields are added and Send delivers it. Printing flag and sinks are shared
 * process-wide state, and TraceCapture is a sink that stores the lines.
 */
#include "engine/log/trace.hpp"

#include <cmath>
#include <cstdio>
#include <map>

#include "engine/loop/world.hpp"

namespace eng {
namespace {
struct TraceState {
    bool printing = false;
    std::map<int, Trace::Sink> sinks;
    int nextId = 1;
};
TraceState& State() {
    static TraceState s;
    return s;
}
}  // namespace

void Trace::SetPrinting(bool on) { State().printing = on; }
bool Trace::Printing() { return State().printing; }
bool Trace::Active() { return State().printing || !State().sinks.empty(); }

nlohmann::ordered_json TraceField::Value() const {
    switch (kind_) {
        case Kind::Bool:
            return b_;
        case Kind::Int:
            return i_;
        case Kind::Unsigned:
            return u_;
        case Kind::Float:
            return d_;
        case Kind::String:
            return std::string(s_);
        case Kind::Other:
            // The constructor chose make for the value's own type, so the untyped pointer is cast
            // back to what it came from. The value must still exist here.
            return other_.make(other_.value);
    }
    return nullptr;
}

namespace {
// The line's head; the fields follow it.
nlohmann::ordered_json Head(std::string_view event) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    uint64_t frame = 0;
    double t = 0;
    // Without a current world the line still goes out, with frame and t at 0.
    if (World* w = World::TryCurrent()) {
        frame = w->time.frameCount;
        // Rounded to milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
        t = std::round(w->time.time * 1000.0) / 1000.0;
    }
    line["frame"] = frame;
    line["t"] = t;
    line["event"] = std::string(event);
    return line;
}

void Send(const nlohmann::ordered_json& line) {
    TraceState& s = State();
    if (s.printing) {
        // An indent of -1 keeps the object on one line, and replace substitutes invalid UTF-8
        // where dump would otherwise throw.
        std::string text =
            line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fprintf(stdout, "%s\n", text.c_str());
    }
    // A sink may add or remove sinks.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(line);
}
}  // namespace

void Trace::Emit(std::string_view event) {
    if (!Active()) return;
    Send(Head(event));
}

void Trace::Emit(std::string_view event, std::initializer_list<TraceField> fields) {
    if (!Active()) return;
    nlohmann::ordered_json line = Head(event);
    // A field whose key is already there, such as frame, overwrites that value in place.
    for (const TraceField& f : fields) line[std::string(f.Key())] = f.Value();
    Send(line);
}

void Trace::Emit(std::string_view event, const nlohmann::ordered_json& fields) {
    if (!Active()) return;
    nlohmann::ordered_json line = Head(event);
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) line[k] = v;
    Send(line);
}

int Trace::AddSink(Sink sink) {
    TraceState& s = State();
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}
void Trace::RemoveSink(int id) { State().sinks.erase(id); }

TraceCapture::TraceCapture() {
    sink_ = Trace::AddSink([this](const nlohmann::ordered_json& e) { events_.push_back(e); });
}
TraceCapture::~TraceCapture() { Trace::RemoveSink(sink_); }

std::vector<nlohmann::ordered_json> TraceCapture::Of(std::string_view event) const {
    std::vector<nlohmann::ordered_json> out;
    // The const lookup needs the key to exist, and Head puts event in each line.
    for (const auto& e : events_)
        if (e["event"] == event) out.push_back(e);
    return out;
}

}  // namespace eng
