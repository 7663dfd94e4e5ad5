// The control centre's settings between starts: a small key=value file, parsed leniently (a
// damaged line keeps its default), never replaced while it exists but cannot be read, and
// written by a thread of its own so that a slow SD card never stalls a frame.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ts::settings {

struct Values {
    int brightness = 80;         // percent, 5 to 100
    int hue = 120;               // degrees, 0 to 359
    std::optional<int> timeout;  // seconds the screen stays on; absent: not stored
    std::string rgb_mode = "rainbow";
    bool operator==(const Values&) const = default;
};

struct Parsed {
    Values values;
    int lines = 0;                // lines read
    std::vector<int> bad_lines;   // 1-based; their keys keep the defaults
};

// Text in, values out; no I/O.
Parsed parse(std::string_view text);
// The file's text for the values; parse(format(v)).values == v.
std::string format(const Values& values);

// The file named by TOUCHSCREEN_SETTINGS, else under an absolute XDG_CONFIG_HOME, HOME or the
// account's home folder; "" when none is known, and the settings are then kept in memory only.
std::string settings_path_from(const char* settings, const char* xdg_config_home, const char* home,
                               const char* account_home);
// The same from the environment and the account.
std::string default_settings_path();

// Threads: load() on the main thread before save() is first called; save(), notice() and
// wait_idle() from any thread. The saver thread starts at the first save of a file and is
// joined by the destructor, which first writes what is still queued.
class Store {
public:
    explicit Store(std::string path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The stored values, defaults for what is missing or damaged; none when no file was read.
    // Problems are logged once, naming the file. A file that exists but cannot be read is not
    // replaced until a later save finds it readable (or gone).
    std::optional<Values> load();
    // Queues the values; the saver thread writes the latest queued, so a burst of changes
    // costs one or two writes.
    void save(const Values& values);
    // Blocks until everything queued is written or refused.
    void wait_idle();
    // "" while the settings are kept; otherwise what the panel shows ("Settings not …").
    std::string notice() const;
    const std::string& path() const { return path_; }

private:
    void run();
    void write(const Values& values);  // saver thread

    const std::string path_;
    mutable std::mutex lock_;
    std::condition_variable wake_, idle_;
    // Under lock_ from here to saver_.
    std::optional<Values> pending_;
    bool writing_ = false;
    bool stop_ = false;
    std::string notice_;
    std::string unreadable_;  // why the file could not be read; saves wait until it can
    std::thread saver_;
};

}  // namespace ts::settings
