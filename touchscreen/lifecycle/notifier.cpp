#include "notifier.hpp"

#include <systemd/sd-daemon.h>

namespace ts::lifecycle {

void notify_service_manager(const char* state) {
    // The environment stays as it is: other threads read it, and the touch reader's child
    // ignores a socket that is not its own (NotifyAccess=main).
    (void)sd_notify(0, state);
}

void Notifier::frame_done(double now) {
    if (!ready_) {
        ready_ = true;
        last_sent_ = now;
        send_("READY=1");
        return;
    }
    if (now - last_sent_ < kAliveGap) return;
    last_sent_ = now;
    send_("WATCHDOG=1");
}

void Notifier::stopping() { send_("STOPPING=1"); }

}  // namespace ts::lifecycle
