/*
 * Runs the weather thread and hands its results to readers through one shared_ptr that is swapped
 * under lock_. WeatherService owns the thread, the lock and the condition variable. Worker holds
 * all the state that only the thread touches and builds each new WeatherView in its current copy
 * before publish replaces view_. Each pass of run checks the settings snapshot, follows a change
 * by rebuilding the request and reading the disk cache, makes a request once next_request has
 * passed, and then sleeps until the next poll, the next request or stop. Readers wait only on
 * lock_, never on the network.
 */
#include "service.hpp"

#include "../core/log.hpp"
#include "parse.hpp"
#include "request.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace ts::weather {
namespace {

// A good answer for the same URL is written to disk at most once per this many seconds.
constexpr double kCacheRewriteAge = 3600;  // seconds

using Steady = std::chrono::steady_clock;

// Turns a possibly fractional delay into a steady-clock deadline that wall-clock changes do not
// move.
Steady::time_point after(double seconds) {
    return Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

double system_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string seconds_text(double s) {
    char buf[32];
    // Example: 7.3 gives "7.3 s", and 45 gives "45 s".
    std::snprintf(buf, sizeof buf, s < 10 ? "%.1f s" : "%.0f s", s);
    return buf;
}

}  // namespace

double retry_delay(int failures, double first_retry, double interval) {
    // Zero or fewer failures means no retry is pending, so the normal interval applies.
    if (failures <= 0) return interval;
    // The exponent stops at 30 so that pow stays finite for huge counts. Example, with first_retry
    // 30 and interval 600: failures 1 to 5 give 30, 60, 120, 240 and 480, and from the sixth on
    // the delay is 600.
    const double grown = first_retry * std::pow(2.0, std::min(failures - 1, 30));
    // When the interval is shorter than first_retry, max makes first_retry the ceiling.
    return std::min(grown, std::max(interval, first_retry));
}

bool is_old(const WeatherView& view, double unix_now) {
    // A view without a forecast is never old. Example: with an interval of 600, a forecast is old
    // once 1200 s have passed since fetched_at.
    return view.forecast != nullptr && unix_now - view.fetched_at > 2 * view.interval;
}

std::string age_text(double seconds) {
    if (seconds < 60) return "just now";
    // Truncates: 119 s gives "1 min ago", 7199 s gives "1 h ago", and 48 h and more switch to
    // whole days.
    const auto minutes = static_cast<long>(seconds / 60);
    if (minutes < 60) return std::to_string(minutes) + " min ago";
    const long hours = minutes / 60;
    if (hours < 48) return std::to_string(hours) + " h ago";
    return std::to_string(hours / 24) + " days ago";
}

WeatherService::WeatherService(SettingsSource settings, std::function<double()> interval, ServiceOptions options)
    : settings_(std::move(settings)),
      interval_(std::move(interval)),
      options_(std::move(options)),
      view_(std::make_shared<const WeatherView>()) {
    // Falls back to the system clock so that Worker can call wall_now without a check.
    if (!options_.wall_now) options_.wall_now = system_now;
}

WeatherService::~WeatherService() { stop(); }

void WeatherService::start() {
    // A running thread is left alone. After stop() has joined it, joinable is false and a new
    // thread starts.
    if (thread_.joinable()) return;
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
}

void WeatherService::stop() {
    {
        // stop_ is set under lock_ so that the thread cannot test the predicate in sleep_until,
        // miss this notify and then sleep on.
        std::lock_guard guard(lock_);
        stop_.store(true);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const WeatherView> WeatherService::view() const {
    std::lock_guard guard(lock_);
    return view_;
}

std::shared_ptr<const WeatherView> WeatherService::wait_for(const std::function<bool(const WeatherView&)>& done,
                                                            double timeout_s) const {
    std::unique_lock guard(lock_);
    // done is tested under lock_ at each publish. If the timeout passes first, the view returned
    // may not satisfy done.
    changed_.wait_until(guard, after(timeout_s), [&] { return done(*view_); });
    return view_;
}

void WeatherService::publish(std::shared_ptr<const WeatherView> next) {
    {
        std::lock_guard guard(lock_);
        // Readers that still hold the previous view keep it alive through their own shared_ptr.
        view_ = std::move(next);
    }
    changed_.notify_all();
}

bool WeatherService::sleep_until(Steady::time_point until) {
    std::unique_lock guard(lock_);
    // True when the deadline passed and false when stop woke it. A publish also wakes the thread,
    // but the predicate sends it back to sleep.
    return !changed_.wait_until(guard, until, [&] { return stop_.load(); });
}

// The weather thread's own state; nothing else touches it.
struct WeatherService::Worker {
    explicit Worker(WeatherService& owner) : service(owner) {}

    WeatherService& service;
    std::shared_ptr<const config::Settings> seen;  // the snapshot last looked at
    std::string url, problem;                      // what is asked now, or why nothing is
    WeatherView current;                           // the working copy of the published view
    Steady::time_point next_request = Steady::now();
    int failures = 0;
    std::set<ErrorKind> logged;  // kinds reported since the last success
    bool cache_problem_logged = false;
    // What the file on disk holds: it is rewritten only when it is for another request or an
    // hour old, since every answer differs a little and boards run from SD cards.
    std::string cached_request;
    double cached_at = 0;

    double interval() const {
        const double v = service.interval_();
        // A non-finite, zero or negative value from the callback falls back to 600 s.
        return std::isfinite(v) && v > 0 ? v : 600.0;
    }
    // Publishes a copy, so later changes to current never reach a view that has already been
    // handed out.
    void share() { service.publish(std::make_shared<const WeatherView>(current)); }
    void follow(std::shared_ptr<const config::Settings> settings);
    void load_cache();
    // One request and its outcome; false when stop() ended it.
    bool attempt();
    void received(const std::string& body, Forecast forecast);
    void failed(const ParseResult& parsed);
};

void WeatherService::Worker::follow(std::shared_ptr<const config::Settings> settings) {
    seen = std::move(settings);
    const RequestPlan plan = plan_request(seen->weather);
    current.place = seen->weather.place;
    // Only a change of URL or problem resets the state; any other settings change only updates the
    // place shown.
    if (plan.url != url || plan.problem != problem) {
        url = plan.url;
        problem = plan.problem;
        failures = 0;
        logged.clear();
        // Starts from an empty view so that the old location's forecast is not shown for the new
        // one.
        current = WeatherView{};
        current.place = seen->weather.place;
        current.imperial = plan.imperial;
        current.problem = problem;
        current.interval = interval();
        // The new request is due at once, unless load_cache below finds a recent matching answer.
        next_request = Steady::now();
        if (!problem.empty()) core::log::warning("weather: " + problem + "; no forecast is asked");
        if (!url.empty() && !service.options_.cache_path.empty()) load_cache();
    }
    share();
}

void WeatherService::Worker::load_cache() {
    const std::string& path = service.options_.cache_path;
    std::string why;
    const auto cached = read_cache(path, why);
    if (!why.empty()) core::log::warning("weather: cache ignored: " + why);
    // Recorded even when the cache is for another URL, so that received() can tell whether the
    // file must be rewritten.
    cached_request = cached ? cached->request : "";
    cached_at = cached ? cached->fetched_at : 0;
    if (!cached || cached->request != url) return;
    ParseResult parsed = parse_forecast(cached->body);
    if (!parsed.forecast) {
        core::log::warning("weather: cache ignored: " + path + ": " + parsed.detail);
        return;
    }
    current.forecast = std::make_shared<const Forecast>(std::move(*parsed.forecast));
    current.fetched_at = cached->fetched_at;
    current.from_cache = true;
    // A recent answer is not asked again at once after a restart.
    const double age = service.options_.wall_now() - cached->fetched_at;
    // Example: with an interval of 600 and a cache 200 s old, the next request comes in 400 s. A
    // negative age, from a clock set back, leaves the request due now.
    if (age >= 0 && age < current.interval) next_request = after(current.interval - age);
}

bool WeatherService::Worker::attempt() {
    current.interval = interval();
    FetchResult got = http_get(url, service.options_.limits, &service.stop_);
    // A stop during the transfer shows up as a cancelled transfer, and its outcome is neither
    // published nor logged.
    if (service.stop_.load()) return false;
    ParseResult parsed;
    if (got.error == ErrorKind::None) {
        parsed = parse_forecast(got.body);
    } else {
        parsed.error = got.error;
        parsed.detail = got.detail;
    }
    if (parsed.forecast) {
        received(got.body, std::move(*parsed.forecast));
    } else {
        failed(parsed);
    }
    return true;
}

void WeatherService::Worker::received(const std::string& body, Forecast forecast) {
    current.forecast = std::make_shared<const Forecast>(std::move(forecast));
    current.fetched_at = service.options_.wall_now();
    current.from_cache = false;
    current.last_error = ErrorKind::None;
    current.last_error_detail.clear();
    if (failures > 0)
        core::log::info("weather: forecast received again after " + std::to_string(failures) + " failed requests");
    failures = 0;
    logged.clear();
    next_request = after(current.interval);
    const std::string& path = service.options_.cache_path;
    const double cache_age = current.fetched_at - cached_at;
    // Rewritten when the file holds another URL, is at least an hour old, or has a cached_at later
    // than now.
    const bool cache_due = cached_request != url || !(cache_age >= 0 && cache_age < kCacheRewriteAge);
    if (!path.empty() && cache_due) {
        const std::string why = write_cache(path, {url, current.fetched_at, body});
        if (!why.empty() && !cache_problem_logged) core::log::warning("weather: cache not saved: " + why);
        // A cache failure is logged once, until a write succeeds again.
        cache_problem_logged = !why.empty();
        if (why.empty()) {
            // Only a successful write changes what the file is known to hold.
            cached_request = url;
            cached_at = current.fetched_at;
        }
    }
    share();
}

void WeatherService::Worker::failed(const ParseResult& parsed) {
    ++failures;
    // Example: with first_retry 30, the third failure waits 120 s.
    const double delay = retry_delay(failures, service.options_.first_retry, current.interval);
    current.last_error = parsed.error;
    current.last_error_detail = parsed.detail;
    next_request = after(delay);
    share();
    // second is true only for a kind not yet logged since the last success, so each kind gives one
    // warning.
    if (logged.insert(parsed.error).second) {
        core::log::warning("weather: request to " + seen->weather.url + " failed: " +
                           std::string(error_name(parsed.error)) + " (" + parsed.detail + "); " +
                           (current.forecast ? "keeping the last forecast" : "no forecast yet") + ", retrying in " +
                           seconds_text(delay));
    }
}

void WeatherService::run() {
    Worker w(*this);
    while (!stop_.load()) {
        // Nothing may end this thread but stop(): an unexpected error is logged and retried.
        try {
            auto settings = settings_();
            // Compares pointers, so only a new snapshot object counts as a change, and a null
            // snapshot is ignored.
            if (settings && settings != w.seen) w.follow(std::move(settings));
            // attempt returns false only when stop() cut the transfer short, and the loop then
            // ends without sleeping.
            if (!w.url.empty() && Steady::now() >= w.next_request && !w.attempt()) break;
        } catch (const std::exception& e) {
            if (w.logged.insert(ErrorKind::Transfer).second) core::log::error(std::string("weather: ") + e.what());
            // An exception counts as a failure and delays the next try just as a failed request
            // does.
            w.next_request = after(retry_delay(++w.failures, options_.first_retry, w.interval()));
        }
        const auto poll = after(options_.settings_poll);
        // With no URL, the thread only waits for settings changes; otherwise it wakes at whichever
        // comes first.
        sleep_until(w.url.empty() ? poll : std::min(poll, w.next_request));
    }
}

}  // namespace ts::weather
