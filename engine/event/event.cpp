/*
 * Writes an event's subscriber troubles to the log: an exception caught during a raise as an
 * error, a destroyed subscriber as a warning.
 */
#include "engine/event/event.hpp"

#include "engine/log/log.hpp"

namespace eng::detail {

void ReportSubscriberError(const void* target, const std::exception& e) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", target);
    Log::Error(std::string("event subscriber ") + buf + " failed: " + e.what());
}

void ReportDeadSubscriber() {
    Log::Warning("event subscriber was destroyed without unsubscribing; dropped");
}

}  // namespace eng::detail
