// Local stand-ins for the three analytics SDKs the game reports to. They keep the
// shape of the calls the game makes (initialise with a completion callback, activate
// the app, log an app event; a shared reporter that reports and sends; initialise) and
// write each event as one JSON line to events.jsonl in the data folder (rotated at
// 1 MiB, one older file kept), to the debug log and to the trace.
#pragma once
#include <functional>
#include <string>

#include "engine/data/recent.hpp"
#include "engine/loop/world.hpp"

namespace eng {

// Appends JSON lines to <dataDir>/events.jsonl.
class EventLog {
public:
    static constexpr size_t MAX_BYTES = 1024 * 1024;
    explicit EventLog(std::string dataDir) : dir_(std::move(dataDir)) {}
    bool Usable() const;
    bool Append(const std::string& sdk, const std::string& kind, const std::string& name);
    std::string Path() const { return dir_.empty() ? "" : dir_ + "/events.jsonl"; }

private:
    std::string dir_;
};

// The social network's app-events SDK.
class SocialSdk {
public:
    explicit SocialSdk(EventLog& log) : log_(log) {}
    bool IsInitialized() const { return initialized_; }
    // Calls `onDone` once initialisation has finished, successfully or not.
    void Init(const std::function<void()>& onDone);
    void ActivateApp();
    void LogAppEvent(const std::string& name);
    int activations = 0;
    bool failInit = false;  // tests: make initialisation fail

private:
    EventLog& log_;
    bool initialized_ = false;
};

// The mobile-analytics SDK's shared reporter.
class MobileReporter {
public:
    explicit MobileReporter(EventLog& log) : log_(log) {}
    void ReportEvent(const std::string& name);
    void SendEventsBuffer();
    // The most recent events (a run of thousands of levels keeps no more than a short one).
    Recent<std::string> buffered, sent;

private:
    EventLog& log_;
};

// The game-analytics SDK.
class GameAnalyticsSdk {
public:
    explicit GameAnalyticsSdk(EventLog& log) : log_(log) {}
    void Initialize();
    int initializations = 0;

private:
    EventLog& log_;
};

class Analytics : public Service {
public:
    explicit Analytics(World& world);
    EventLog log;
    SocialSdk social;
    MobileReporter mobile;
    GameAnalyticsSdk game;
};

}  // namespace eng
