/*
 * Records analytics calls as JSON lines in a local file, through one EventLog that the three SDK
 * objects share by reference. Apart from an Init that stops early, their calls go through
 * EventLog::Append, which writes a debug line and, if there is a data folder, a line in the file.
 * With an empty folder name Append reports success without touching the disk.
 */
#include "engine/analytics/analytics.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/log/log.hpp"

namespace eng {
namespace fs = std::filesystem;

bool EventLog::Usable() const {
    if (dir_.empty()) return true;  // in memory only
    std::error_code ec;
    fs::create_directories(dir_, ec);
    return fs::is_directory(dir_, ec);
}

bool EventLog::Append(const std::string& sdk, const std::string& kind, const std::string& name) {
    Log::Debug("[" + sdk + "] " + kind + (name.empty() ? "" : ": " + name));
    if (dir_.empty()) return true;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    std::string path = Path();
    // The size is tested before the write, so the file can pass MAX_BYTES by part of a line; the
    // next call then moves it to .1, replacing the older one.
    if (fs::exists(path, ec) && fs::file_size(path, ec) >= MAX_BYTES)
        fs::rename(path, path + ".1", ec);
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    nlohmann::ordered_json line = {{"ms", now.count()}, {"sdk", sdk}, {"call", kind}};
    if (!name.empty()) line["name"] = name;
    std::ofstream out(path, std::ios::app);
    if (!out) return false;
    out << line.dump() << "\n";
    return static_cast<bool>(out);
}

void SocialSdk::Init(const std::function<void()>& onDone) {
    // The order of the tests matters: failInit stops before the disk is touched, and a folder that
    // cannot be used stops before a line is written.
    initialized_ = !failInit && log_.Usable() && log_.Append("social", "init", "");
    if (onDone) onDone();
}

void SocialSdk::ActivateApp() {
    ++activations;
    log_.Append("social", "activate", "");
}

void SocialSdk::LogAppEvent(const std::string& name) { log_.Append("social", "event", name); }

void MobileReporter::ReportEvent(const std::string& name) {
    buffered.push_back(name);
    log_.Append("mobile", "report", name);
}

void MobileReporter::SendEventsBuffer() {
    sent.insert_back(buffered.begin(), buffered.end());
    buffered.clear();
    log_.Append("mobile", "send", "");
}

void GameAnalyticsSdk::Initialize() {
    ++initializations;
    log_.Append("game", "init", "");
}

Analytics::Analytics(World& world) : log(world.dataDir), social(log), mobile(log), game(log) {}

}  // namespace eng
