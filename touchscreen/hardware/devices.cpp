/*
 * Opens the backlight and RGB light once, noting their state before any write so it can be put
 * back at exit, then hands all device writes to one worker thread. Callers on any thread edit the
 * shared Wanted under mutex_ through request(), which sets changed_ and wakes the worker. run()
 * calls step(), which copies the wish, writes what is due and returns how long to sleep; the
 * worker then waits for that time or for the next request. The destructor sets stop_ and joins the
 * worker. start() must not be called twice, since assigning over a running std::thread ends the
 * program.
 */
#include "devices.hpp"

#include "../core/log.hpp"

#include <algorithm>
#include <chrono>
#include <functional>

namespace ts::hardware {

namespace log = core::log;

Devices::Devices(const DeviceSettings& settings, const std::string& root) {
    std::string error, unread;
    if (const auto dir = find_backlight(root, settings.backlight, error)) {
        // Looked at before anything is written; a device whose state cannot be read is still
        // driven, only not put back at exit.
        const auto found = look_at_backlight(*dir, unread);
        backlight_ = Backlight::open(*dir, settings.min_brightness, error);
        // The found state is kept only when the device also opened, so found_ never lists a
        // backlight that was not driven.
        if (backlight_ && found) found_.backlight = *found;
    }
    if (backlight_) {
        log::info("backlight: " + backlight_->dir() + " (max_brightness " + std::to_string(backlight_->max_brightness()) + ")");
    } else if (!error.empty()) {
        log::warning("backlight left alone: " + error);
    } else {
        log::info("no backlight: brightness dims the picture instead");
    }
    error.clear();
    if (const auto dirs = find_led_dirs(root, settings.led, settings.led_paths, error)) {
        std::vector<FoundLed> found;
        for (const std::string& dir : dirs->dirs) {
            if (const auto led = look_at_led(dir, unread)) found.push_back(*led);
        }
        led_ = open_led(*dirs, error);
        // The LEDs are recorded only when every folder could be read, so a restore never covers
        // just some of the channels.
        if (led_ && found.size() == dirs->dirs.size()) found_.leds = std::move(found);
    }
    if (led_) {
        log::info("RGB light: " + led_->name());
    } else if (!error.empty()) {
        log::warning("RGB light left alone: " + error);
    } else {
        log::info("no RGB light: its mode is kept but drives nothing");
    }
    if (!unread.empty()) log::warning("not put back at exit: " + unread);
}

Devices::~Devices() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Devices::start() {
    if (!backlight_ && !led_) return;  // nothing to drive: no thread at all
    worker_ = std::thread([this] { run(); });
}

void Devices::request(const std::function<void(Wanted&)>& change) {
    {
        std::lock_guard lock(mutex_);
        // The change runs with mutex_ held, so it must not call request() or anything else that
        // takes mutex_.
        change(wanted_);
        changed_ = true;
    }
    wake_.notify_one();
}

void Devices::set_brightness(int percent) {
    request([percent](Wanted& w) { w.percent = std::clamp(percent, 1, 100); });
}

void Devices::set_light(LightMode mode, Rgb colour) {
    request([mode, colour](Wanted& w) {
        // new_mode stays set until the worker's next step() takes it, so two mode changes between
        // passes restart the animation clock once. Choosing the same mode again with a new colour
        // keeps the clock running.
        w.new_mode = w.new_mode || w.mode != mode;
        w.mode = mode;
        w.colour = colour;
    });
}

void Devices::screen_off() {
    if (backlight_ && !told_off_.exchange(true)) log::info("screen off switches the backlight off too");
    request([](Wanted& w) { w.lit = false; });
}

void Devices::frame_shown() {
    {
        std::lock_guard lock(mutex_);
        if (wanted_.lit) return;  // every frame calls this: no wake-up for the worker
    }
    request([](Wanted& w) { w.lit = true; });
}

double Devices::step(double now) {
    Wanted w;
    {
        std::lock_guard lock(mutex_);
        // Copying the wish lets the file writes below run without the lock. Clearing new_mode in
        // the same locked section makes each restart count once.
        w = wanted_;
        wanted_.new_mode = false;
    }
    double next = -1;
    const auto due_in = [&next](double seconds) { next = next < 0 ? seconds : std::min(next, seconds); };

    if (backlight_) {
        // power_ starts Unknown, so the first lit pass switches the backlight on at the wanted
        // level, and unlit passes before it write nothing.
        if (!w.lit && power_ == Power::On) {
            backlight_->switch_off();
            power_ = Power::Off;
        } else if (w.lit && power_ != Power::On) {
            backlight_->switch_on(w.percent);
            power_ = Power::On;
            applied_percent_ = w.percent;
            last_level_write_ = now;
        } else if (w.lit && w.percent != applied_percent_) {
            // Example: a level written at 10.00 and a new level wanted at 10.02 gives a wait of
            // 0.03 s. The worker then writes whatever level is wanted at that moment, so the last
            // request always lands.
            if (now - last_level_write_ >= kBacklightGap) {
                backlight_->set_percent(w.percent);
                applied_percent_ = w.percent;
                last_level_write_ = now;
            } else {
                due_in(last_level_write_ + kBacklightGap - now);
            }
        }
    }
    if (led_ && w.lit) {
        if (w.new_mode) mode_start_ = now;
        const double t = now - mode_start_;
        const Rgb shown = light_at(w.mode, w.colour, t);
        led_->show(shown);
        if (animates(w.mode)) {
            // Waking costs more than looking ahead: sleep through the ticks that would show
            // the same colour (long stretches near dark, where the gamma curve is flat).
            int ticks = 1;
            while (ticks < kMaxIdleTicks && light_at(w.mode, w.colour, t + ticks * kLightPeriod) == shown) ++ticks;
            // Example: a breath that shows the same colour for 7 ticks gives a wait of 0.35 s. At
            // most kMaxIdleTicks ticks, 1.25 s, are skipped.
            due_in(ticks * kLightPeriod);
        }
    }
    return next;
}

void Devices::run() {
    using Seconds = std::chrono::duration<double>;
    const auto now = [] { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // changed_ is cleared before the pass, so a request made during step() leaves it set and
        // the wait below returns at once.
        changed_ = false;
        lock.unlock();
        const double wait = step(now());
        lock.lock();
        const auto woken = [this] { return changed_ || stop_; };
        if (wait < 0) {
            wake_.wait(lock, woken);
        } else {
            wake_.wait_for(lock, Seconds(wait), woken);
        }
    }
}

}  // namespace ts::hardware
