// What the service manager hears from the dashboard: ready once the first frame is on the
// glass, then alive from the frame loop, so that a loop that hangs is noticed and restarted.
// Where no manager listens (NOTIFY_SOCKET unset) nothing is sent. No SDL and no files: each
// message is one non-blocking datagram.
#pragma once

#include <functional>

namespace ts::lifecycle {

// One state line ("READY=1") to the manager; the default is sd_notify's.
using Send = std::function<void(const char* state)>;
void notify_service_manager(const char* state);

// Main thread, driven by the frame loop's clock.
class Notifier {
public:
    explicit Notifier(Send send = notify_service_manager) : send_(std::move(send)) {}

    // A frame pass ended at now (monotonic seconds): READY=1 the first time, then WATCHDOG=1
    // once kAliveGap has passed since the last message.
    void frame_done(double now);
    // The loop is over: STOPPING=1, so a slow shutdown is not taken for a hang.
    void stopping();

    // Seconds between WATCHDOG=1: well inside the unit's WatchdogSec=30, and no closer than
    // the longest pause of the loop (the dark loop's 3 s) needs.
    static constexpr double kAliveGap = 5.0;

private:
    Send send_;
    bool ready_ = false;
    double last_sent_ = 0;
};

}  // namespace ts::lifecycle
