/*
 * Passes a written line to stderr when its level reaches the threshold, then to the registered
 * sinks as a LogRecord. The threshold, the sinks and the next id sit in one process-wide state
 * that is built on first use. LogCapture registers itself as such a sink and searches the records
 * it has kept.
 */
#include "engine/log/log.hpp"

#include <cstdio>
#include <map>

namespace eng {
namespace {
struct LogState {
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    LogLevel stderrLevel = LogLevel::Warning;
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (level >= s.stderrLevel) {
        // The length is passed explicitly because a string_view need not end in a null byte.
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()),
                     message.data());
    }
    if (s.sinks.empty()) return;
    LogRecord record{level, std::string(message)};
    // Copy so a sink may remove itself while being called.
    auto sinks = s.sinks;
    // The copy decides who is called: a sink removed by an earlier one still gets this record, and
    // one added now waits for the next line.
    for (auto& [id, sink] : sinks) sink(record);
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) { State().sinks.erase(id); }
void Log::SetStderrLevel(LogLevel level) { State().stderrLevel = level; }
LogLevel Log::StderrLevel() { return State().stderrLevel; }

LogCapture::LogCapture() {
    // The sink holds this, so the destructor has to remove it before the capture goes away.
    sink_ = Log::AddSink([this](const LogRecord& r) { records_.push_back(r); });
}
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    for (const auto& r : records_)
        if (r.level == level && r.message.find(text) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(std::string_view text) const {
    int n = 0;
    for (const auto& r : records_)
        if (r.message.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace eng
