/*
 * Records the backlight and LEDs as start-up found them and puts them back later.
 * look_at_backlight and look_at_led read state without writing. to_text and from_text convert a
 * PanelRecord to and from line-based text that starts with a header and ends with an end line, and
 * save_record writes that text atomically with mode 0600. restore_from_record reads and parses the
 * file and writes the values back through put_back. It removes the file only when no device
 * refused, so a failed restore can be run again.
 */
#include "panel_record.hpp"

#include "sysfs.hpp"

#include "../core/atomic_file.hpp"
#include "../core/log.hpp"
#include "../core/small_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace ts::hardware {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "touchscreen panel record 1";
constexpr std::size_t kMaxRecordBytes = 64 * 1024;  // a few devices take a few hundred bytes
constexpr long kPowerOn = 0;                        // FB_BLANK_UNBLANK

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::optional<long> number(const std::string& text) {
    // Digits only, with no sign: empty text, any other character or more than 18 digits give
    // nothing. For example, "42" gives 42, while "-1" and "4 2" give nothing.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Opens and writes one attribute; a refusal is logged by put().
bool put_file(const std::string& path, const std::string& text) {
    std::string error;
    const auto file = SysfsFile::open(path, error);
    if (!file) {
        core::log::warning(error);
        return false;
    }
    return file->put(text);
}

}  // namespace

std::string selected_trigger(const std::string& list) {
    // The active trigger is the bracketed one: "none [timer] heartbeat" gives "timer". Without a
    // bracket pair, the whole trimmed text is returned.
    const auto open = list.find('[');
    const auto close = list.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return trimmed(list);
    return list.substr(open + 1, close - open - 1);
}

std::optional<FoundBacklight> look_at_backlight(const std::string& dir, std::string& error) {
    FoundBacklight found;
    found.dir = dir;
    // A missing brightness or bl_power file leaves that field at its default and is not an error.
    // A file that exists but cannot be read fails the whole look.
    if (exists(dir + "/brightness")) {
        const auto level = read_count(dir + "/brightness", error);
        if (!level) return std::nullopt;
        found.brightness = *level;
    }
    if (exists(dir + "/bl_power")) {
        const auto power = read_count(dir + "/bl_power", error);
        if (!power) return std::nullopt;
        found.bl_power = *power;
    }
    return found;
}

std::optional<FoundLed> look_at_led(const std::string& dir, std::string& error) {
    FoundLed found;
    found.dir = dir;
    const auto level = read_count(dir + "/brightness", error);
    if (!level) return std::nullopt;
    found.brightness = *level;
    if (exists(dir + "/trigger")) {
        const auto list = read_text(dir + "/trigger");
        if (!list) {
            error = dir + "/trigger cannot be read";
            return std::nullopt;
        }
        found.trigger = selected_trigger(*list);
    }
    if (exists(dir + "/multi_intensity")) {
        const auto intensity = read_text(dir + "/multi_intensity");
        if (!intensity) {
            error = dir + "/multi_intensity cannot be read";
            return std::nullopt;
        }
        found.multi_intensity = trimmed(*intensity);
    }
    return found;
}

// Output is the header, an on_level line, each device's fixed run of lines in order, then "end".
// An empty trigger or multi_intensity is written as the key followed by one space.
std::string to_text(const PanelRecord& r) {
    std::string text = std::string(kHeader) + "\n";
    const auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += ' ';
        text += value;
        text += '\n';
    };
    line("on_level", std::to_string(r.on_level));
    if (r.backlight) {
        line("backlight", r.backlight->dir);
        line("brightness", std::to_string(r.backlight->brightness));
        line("bl_power", std::to_string(r.backlight->bl_power));
    }
    for (const FoundLed& led : r.leds) {
        line("led", led.dir);
        line("trigger", led.trigger);
        line("brightness", std::to_string(led.brightness));
        line("multi_intensity", led.multi_intensity);
    }
    text += "end\n";
    return text;
}

std::optional<PanelRecord> from_text(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int at = 0;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(at) + ": " + why;
        // at counts the lines read so far, with the header as 1, so the message points at the line
        // that failed.
        return std::nullopt;
    };
    if (!std::getline(in, line) || line != kHeader) {
        at = 1;
        return fail("not a panel record (\"" + std::string(kHeader) + "\" expected)");
    }
    ++at;
    PanelRecord r;
    // Each device is a fixed run of lines after its own; anything else out of place is corrupt.
    const auto next = [&](const char* key, std::string& value) {
        if (!std::getline(in, line)) return false;
        ++at;
        const std::string prefix = std::string(key) + " ";
        // Both "trigger " as to_text writes it and a bare "trigger" give an empty value.
        if (line.rfind(prefix, 0) != 0 && line != key) return false;
        value = line.size() > prefix.size() ? line.substr(prefix.size()) : "";
        return true;
    };
    const auto signed_number = [](const std::string& v) -> std::optional<long> {
        // -1 is the only negative accepted. put_back writes no backlight value below 0.
        if (v == "-1") return -1L;
        return number(v);
    };
    std::string value;
    if (!next("on_level", value)) return fail("on_level expected");
    const auto on_level = signed_number(value);
    if (!on_level) return fail("on_level is not a number");
    r.on_level = *on_level;
    while (std::getline(in, line)) {
        ++at;
        if (line == "end") {
            // Any line after end is rejected, even an empty one.
            if (std::getline(in, line)) {
                ++at;
                return fail("text after the end");
            }
            return r;
        }
        // A backlight block is accepted only once and only before any LED, matching to_text's
        // order. A second one falls through to the unexpected-line error.
        if (line.rfind("backlight ", 0) == 0 && !r.backlight && r.leds.empty()) {
            FoundBacklight b;
            b.dir = line.substr(10);
            if (!next("brightness", value) || !(signed_number(value))) return fail("brightness expected");
            b.brightness = *signed_number(value);
            if (!next("bl_power", value) || !(signed_number(value))) return fail("bl_power expected");
            b.bl_power = *signed_number(value);
            r.backlight = b;
        } else if (line.rfind("led ", 0) == 0) {
            FoundLed led;
            led.dir = line.substr(4);
            if (!next("trigger", led.trigger)) return fail("trigger expected");
            if (!next("brightness", value) || !number(value)) return fail("brightness expected");
            led.brightness = *number(value);
            if (!next("multi_intensity", led.multi_intensity)) return fail("multi_intensity expected");
            r.leds.push_back(led);
        } else {
            return fail("unexpected \"" + line.substr(0, 40) + "\"");
        }
    }
    return fail("the record ends early (no \"end\")");
}

int put_back(const PanelRecord& r, const std::string& root) {
    int refused = 0;
    const auto put = [&refused](const std::string& path, const std::string& text) {
        if (!put_file(path, text)) ++refused;
    };
    std::string error;
    if (r.backlight) {
        // Each recorded folder is checked again with checked_entry under the current root. A
        // folder it rejects is logged, counted as refused and not written to.
        if (const auto dir = checked_entry(root, "backlight", r.backlight->dir, error)) {
            const FoundBacklight& b = *r.backlight;
            // Power first, then the level: some panels take no level while powered down.
            if (b.bl_power >= 0) put(*dir + "/bl_power", std::to_string(b.was_off() ? kPowerOn : b.bl_power));
            if (b.brightness >= 0) {
                long level = b.brightness;
                // For a backlight found switched off, power goes back on. The level becomes
                // on_level when positive, otherwise max_brightness, and is capped at
                // max_brightness when that can be read. For example, on_level 0 with max 255
                // writes 255.
                if (b.was_off()) {
                    std::string ignored;
                    const long max = read_count(*dir + "/max_brightness", ignored).value_or(0);
                    level = r.on_level > 0 ? r.on_level : max;
                    if (max > 0) level = std::min(level, max);
                }
                put(*dir + "/brightness", std::to_string(level));
            }
        } else {
            core::log::warning("panel record: " + error);
            ++refused;
        }
    }
    for (const FoundLed& led : r.leds) {
        const auto dir = checked_entry(root, "leds", led.dir, error);
        if (!dir) {
            core::log::warning("panel record: " + error);
            ++refused;
            continue;
        }
        // The levels before the trigger: a level of 0 written after it would switch it off.
        if (!led.multi_intensity.empty()) put(*dir + "/multi_intensity", led.multi_intensity);
        put(*dir + "/brightness", std::to_string(led.brightness));
        if (!led.trigger.empty()) put(*dir + "/trigger", led.trigger);
    }
    return refused;
}

std::string record_path(const std::string& runtime_dir) { return runtime_dir + "/panel-found"; }

bool save_record(const std::string& path, const PanelRecord& record, std::string& error) {
    try {
        // The record is written with owner-only permissions. A system_error from the write becomes
        // false, with its message in error.
        core::write_file_atomically(path, to_text(record), 0600);
        return true;
    } catch (const std::system_error& e) {
        error = e.what();
        return false;
    }
}

int restore_from_record(const std::string& path, const std::string& root) {
    namespace log = core::log;
    const auto text = core::read_small_file(path, kMaxRecordBytes);
    if (!text) {
        // No record means there is nothing to put back, and gives 0. Any other read failure gives
        // 1 and writes nothing.
        if (text.error().code == ENOENT) {
            log::info("restore-panel: nothing recorded (" + path + "): the panel is as the dashboard left it");
            return 0;
        }
        log::error("restore-panel: " + text.error().message() + "; the panel is left as it is");
        return 1;
    }
    std::string error;
    const auto record = from_text(text.value(), error);
    if (!record) {
        log::error("restore-panel: " + path + " is not a panel record (" + error + "); the panel is left as it is");
        return 1;
    }
    const int refused = put_back(*record, root);
    if (refused > 0) {
        log::error("restore-panel: " + std::to_string(refused) + " device files refused (logged above); " + path +
                   " is kept for another try");
        return 1;
    }
    // The file is removed only after a full restore, so a second run finds nothing and leaves the
    // panel as it is.
    std::remove(path.c_str());
    log::info("restore-panel: the panel is back as start-up found it (" + path + ")");
    return 0;
}

}  // namespace ts::hardware
