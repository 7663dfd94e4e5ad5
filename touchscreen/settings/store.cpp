/*
 * Reads and writes the control-centre settings as key=value lines, saving them on a background
 * thread. parse keeps the default for any line it cannot read and records that line's number;
 * format writes brightness, hue, an optional timeout and rgb_mode. load() reads the file; if the
 * file exists but cannot be read, unreadable_ makes the saver leave it alone until a later read
 * succeeds. save() only queues the latest values and starts the saver thread on first use; run()
 * writes outside the lock, so quick successive saves collapse into the newest. notice() reports
 * the last problem and is empty after a good save.
 */
#include "store.hpp"

#include "../core/atomic_file.hpp"
#include "../core/log.hpp"
#include "../core/small_file.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace ts::settings {
namespace {

constexpr std::size_t kMaxBytes = 1 << 20;  // four short lines in practice
constexpr const char* kNoHome = "Settings not kept: no home folder (set TOUCHSCREEN_SETTINGS)";

// The whole view must be a decimal int within [lo, hi]; "12a", "" and " 5" fail, and a leading
// minus parses but falls below lo when lo is 0.
std::optional<int> number(std::string_view v, int lo, int hi) {
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

}  // namespace

Parsed parse(std::string_view text) {
    Parsed out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A last line without a newline is still read, and a trailing newline adds no extra line;
        // an empty line in the middle has no '=' and counts as bad.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++out.lines;
        const auto eq = line.find('=');
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
        bool ok = eq != std::string_view::npos;
        if (!ok) {
        } else if (key == "brightness") {
            const auto v = number(value, 0, 100);
            // Stored brightness 0-4 is raised to 5, e.g. "brightness=3" loads as 5.
            if ((ok = v.has_value())) out.values.brightness = std::max(*v, 5);
        } else if (key == "hue") {
            const auto v = number(value, 0, 359);
            if ((ok = v.has_value())) out.values.hue = *v;
        } else if (key == "timeout") {
            // The upper bound is 24 * 3600 = 86400.
            const auto v = number(value, 0, 24 * 3600);
            if ((ok = v.has_value())) out.values.timeout = *v;
        } else if (key == "rgb_mode") {
            ok = value == "rainbow" || value == "breath" || value == "static" || value == "off";
            if (ok) out.values.rgb_mode = value;
        } else {
            // Unknown keys are bad lines; a repeated key lets the later line win.
            ok = false;
        }
        if (!ok) out.bad_lines.push_back(out.lines);
    }
    return out;
}

std::string format(const Values& v) {
    std::string out = "brightness=" + std::to_string(v.brightness) + "\nhue=" + std::to_string(v.hue) + "\n";
    // timeout is written only when set, so it stays unset on the next load.
    if (v.timeout) out += "timeout=" + std::to_string(*v.timeout) + "\n";
    return out + "rgb_mode=" + v.rgb_mode + "\n";
}

// Precedence: a non-empty explicit path, then an absolute XDG_CONFIG_HOME, then HOME, then the
// account's home; relative values are ignored, and the empty result means settings stay in memory
// only.
std::string settings_path_from(const char* settings, const char* xdg_config_home, const char* home,
                               const char* account_home) {
    if (settings != nullptr && *settings) return settings;
    const auto absolute = [](const char* p) { return p != nullptr && p[0] == '/'; };
    if (absolute(xdg_config_home)) return std::string(xdg_config_home) + "/touchscreen/settings.conf";
    for (const char* h : {home, account_home}) {
        if (absolute(h)) return std::string(h) + "/.config/touchscreen/settings.conf";
    }
    return {};
}

std::string default_settings_path() {
    const passwd* account = ::getpwuid(::getuid());
    return settings_path_from(std::getenv("TOUCHSCREEN_SETTINGS"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                              account != nullptr ? account->pw_dir : nullptr);
}

Store::Store(std::string path) : path_(std::move(path)) {}

// stop_ is set under the lock so the saver cannot miss it; run() still writes a queued value
// before it returns.
Store::~Store() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_one();
    if (saver_.joinable()) saver_.join();
}

std::optional<Values> Store::load() {
    if (path_.empty()) {
        core::log::warning(kNoHome);
        std::lock_guard lock(lock_);
        notice_ = kNoHome;
        return std::nullopt;
    }
    const auto stored = core::read_small_file(path_, kMaxBytes);
    if (!stored) {
        // A missing file leaves no notice: the defaults apply and the first save creates it.
        if (stored.error().code == ENOENT) return std::nullopt;  // first start
        // Saving the defaults over a file we could not read would lose the user's settings.
        core::log::warning("control-centre settings " + stored.error().message() +
                           "; using the defaults, and the file is left as it is");
        std::lock_guard lock(lock_);
        unreadable_ = stored.error().cause;
        notice_ = "Settings not kept: " + unreadable_;
        return std::nullopt;
    }
    // A file cut short by a crash or filled with garbage must not stop the panel: what cannot
    // be read keeps its default, and the file is named once in the log.
    const Parsed parsed = parse(stored.value());
    if (parsed.lines == 0) {
        core::log::warning("control-centre settings " + path_ + " are empty; using the defaults");
    } else if (!parsed.bad_lines.empty()) {
        std::string unread;
        for (const int n : parsed.bad_lines) {
            // The list of line numbers stops growing once it reaches 200 characters.
            if (unread.size() >= 200) break;
            unread += (unread.empty() ? "" : ", ") + std::to_string(n);
        }
        core::log::warning("control-centre settings " + path_ + ": cannot read line(s) " + unread +
                           "; using the defaults for those");
    }
    return parsed.values;
}

void Store::save(const Values& values) {
    std::unique_lock lock(lock_);
    if (path_.empty()) {
        notice_ = kNoHome;  // kept in memory only
        return;
    }
    pending_ = values;
    // The saver starts on the first save that has a path and then serves every later one.
    if (!saver_.joinable()) saver_ = std::thread([this] { run(); });
    lock.unlock();
    wake_.notify_one();
}

void Store::wait_idle() {
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

std::string Store::notice() const {
    std::lock_guard lock(lock_);
    return notice_;
}

void Store::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) return;  // stopping with nothing queued
        const Values values = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        write(values);
        lock.lock();
        writing_ = false;
        // Waiters are woken only when no newer values arrived during the write.
        if (!pending_) idle_.notify_all();
    }
}

void Store::write(const Values& values) {
    bool blocked = false;
    {
        std::lock_guard lock(lock_);
        blocked = !unreadable_.empty();
    }
    if (blocked) {
        // The file is read again before being replaced; a file that has since gone missing no
        // longer blocks the write.
        const auto again = core::read_small_file(path_, kMaxBytes);
        if (!again && again.error().code != ENOENT) return;  // still unread: still not ours to replace
        std::lock_guard lock(lock_);
        unreadable_.clear();
    }
    std::error_code ec;
    // A failure here is left to the write below, which reports it.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    // A panel on a read-only root must keep running: the setting still applies, and the
    // panel says that it was not kept, until a later save succeeds.
    std::string notice;
    try {
        core::write_file_atomically(path_, format(values));
    } catch (const std::system_error& e) {
        notice = "Settings not saved: " + e.code().message();
        core::log::warning(std::string("control-centre settings: ") + e.what());
    }
    std::lock_guard lock(lock_);
    // An empty notice clears an earlier failure once a save succeeds.
    notice_ = std::move(notice);
}

}  // namespace ts::settings
