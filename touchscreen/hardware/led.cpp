/*
 * Finds the RGB light under a sysfs root and drives it. Discovery picks folders without writing
 * anything; open_led then releases their kernel triggers and keeps the value files open. show()
 * scales an 8-bit colour to each channel's range. A multicolour LED has its brightness held at max
 * and takes the colour as one multi_intensity line, while a triple gets one brightness file per
 * colour. written_ holds the last values so show() writes only what changed.
 */
#include "led.hpp"

#include <filesystem>
#include <sstream>

namespace ts::hardware {

namespace {

namespace fs = std::filesystem;

constexpr const char* kColourNames[3] = {"red", "green", "blue"};

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The kernel's trigger would fight our writes (a heartbeat, a disk activity light).
bool release_trigger(const std::string& dir, std::string& error) {
    if (!exists(dir + "/trigger")) return true;
    auto trigger = SysfsFile::open(dir + "/trigger", error);
    if (!trigger) return false;
    if (!trigger->write("none")) {
        error = dir + "/trigger refused \"none\"";
        return false;
    }
    return true;
}

// Rounds to the nearest step: with max 100, v 128 gives (12800 + 127) / 255 = 50. 0 maps to 0 and
// 255 maps to max.
int scaled(std::uint8_t v, int max) { return (v * max + 127) / 255; }

}  // namespace

std::optional<Led> Led::open_multicolour(const std::string& dir, std::string& error) {
    const auto index = read_text(dir + "/multi_index");
    if (!index) {
        error = dir + "/multi_index cannot be read";
        return std::nullopt;
    }
    Led led;
    led.name_ = dir;
    led.multicolour_ = true;
    std::istringstream words(*index);
    std::string word;
    // Each word of multi_index becomes a channel in file order. A word other than red, green or
    // blue leaves colour at -1, and show() drives that channel at 0.
    while (words >> word) {
        Channel c;
        for (int i = 0; i < 3; ++i) {
            if (word == kColourNames[i]) c.colour = i;
        }
        led.channels_.push_back(c);
    }
    if (led.channels_.empty()) {
        error = dir + "/multi_index names no colours";
        return std::nullopt;
    }
    const auto max = read_count(dir + "/max_brightness", error);
    if (!max) return std::nullopt;
    for (Channel& c : led.channels_) c.max = static_cast<int>(*max);
    if (!release_trigger(dir, error)) return std::nullopt;
    // The intensities carry the colour; the brightness stays at full scale.
    auto brightness = SysfsFile::open(dir + "/brightness", error);
    if (!brightness) return std::nullopt;
    brightness->write(*max);
    auto intensity = SysfsFile::open(dir + "/multi_intensity", error);
    if (!intensity) return std::nullopt;
    led.files_.push_back(std::move(*intensity));
    // -1 never equals a scaled value, so the first show() writes every channel.
    led.written_.assign(led.channels_.size(), -1);
    return led;
}

std::optional<Led> Led::open_triple(const std::array<std::string, 3>& dirs, std::string& error) {
    Led led;
    led.name_ = dirs[0] + ", " + dirs[1] + ", " + dirs[2];
    for (int i = 0; i < 3; ++i) {
        const auto max = read_count(dirs[i] + "/max_brightness", error);
        if (!max) return std::nullopt;
        if (!release_trigger(dirs[i], error)) return std::nullopt;
        auto brightness = SysfsFile::open(dirs[i] + "/brightness", error);
        if (!brightness) return std::nullopt;
        // channels_ and files_ grow together, so index i of each refers to the same LED.
        led.channels_.push_back({i, static_cast<int>(*max)});
        led.files_.push_back(std::move(*brightness));
    }
    led.written_.assign(3, -1);
    return led;
}

int Led::show(Rgb colour) {
    const std::uint8_t parts[3] = {colour.r, colour.g, colour.b};
    std::vector<int> next(channels_.size());
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        next[i] = channels_[i].colour < 0 ? 0 : scaled(parts[channels_[i].colour], channels_[i].max);
    }
    if (multicolour_) {
        // All or nothing: if any channel differs, the whole line is rewritten. For example, three
        // channels with max 255 and colour (255, 128, 0) give "255 128 0". If the write is
        // refused, written_ is left as it was, so the next call tries again.
        if (next == written_) return 0;
        // One write with every channel, in multi_index order: the kernel takes it as one colour.
        std::string text;
        for (std::size_t i = 0; i < next.size(); ++i) text += (i ? " " : "") + std::to_string(next[i]);
        if (!files_[0].put(text)) return 0;
        written_ = next;
        return 1;
    }
    int writes = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
        // A refused channel keeps its old written_ value so the next show() retries it, while the
        // other channels still go out.
        if (next[i] == written_[i] || !files_[i].put(next[i])) continue;
        written_[i] = next[i];
        ++writes;
    }
    return writes;
}

std::optional<std::string> find_backlight(const std::string& root, const std::string& setting, std::string& error) {
    if (setting == "none") return std::nullopt;
    if (setting == "auto") {
        const auto names = class_entries(root, "backlight");
        if (names.empty()) return std::nullopt;  // an HDMI screen: not an error
        // With several entries, the first one that class_entries lists is taken.
        return class_dir(root, "backlight") + "/" + names.front();
    }
    return checked_entry(root, "backlight", setting, error);
}

std::optional<LedDirs> find_led_dirs(const std::string& root, const std::string& setting,
                                     const std::vector<std::string>& paths, std::string& error) {
    // Explicit paths take precedence over the led setting, even over "none", and there must be
    // exactly three of them.
    if (!paths.empty()) {
        if (paths.size() != 3) {
            error = "light.led lists " + std::to_string(paths.size()) + " folders; it takes red, green and blue";
            return std::nullopt;
        }
        LedDirs found;
        for (int i = 0; i < 3; ++i) {
            const auto dir = checked_entry(root, "leds", paths[i], error);
            if (!dir) return std::nullopt;
            found.dirs.push_back(*dir);
        }
        return found;
    }
    if (setting == "none") return std::nullopt;
    // A named entry is treated as multicolour, so open_led opens it through open_multicolour. A
    // plain LED named here is rejected there, because it has no multi_index.
    if (setting != "auto") {
        const auto dir = checked_entry(root, "leds", setting, error);
        if (!dir) return std::nullopt;
        return LedDirs{true, {*dir}};
    }
    // A single-colour board LED (mmc0::, ACT, a keyboard's) is never taken: its trigger is
    // someone else's. Only a multicolour LED or a red, green, blue triple qualifies.
    const std::string dir = class_dir(root, "leds");
    const auto names = class_entries(root, "leds");
    for (const std::string& name : names) {
        // Multicolour entries are preferred over triples. The first one in class_entries order
        // that has both files is taken.
        if (exists(dir + "/" + name + "/multi_index") && exists(dir + "/" + name + "/multi_intensity")) {
            return LedDirs{true, {dir + "/" + name}};
        }
    }
    for (const std::string& name : names) {
        // The first "red" in the name is swapped for green and for blue. For example, rgb:red
        // gives rgb:green and rgb:blue, and all three folders must exist.
        const auto at = name.find("red");
        if (at == std::string::npos) continue;
        LedDirs found{false, {dir + "/" + name}};
        bool complete = true;
        for (int i = 1; i < 3; ++i) {
            const std::string sibling = std::string(name).replace(at, 3, kColourNames[i]);
            complete = complete && exists(dir + "/" + sibling);
            found.dirs.push_back(dir + "/" + sibling);
        }
        if (complete) return found;
    }
    return std::nullopt;
}

std::optional<Led> open_led(const LedDirs& dirs, std::string& error) {
    if (dirs.multicolour && dirs.dirs.size() == 1) return Led::open_multicolour(dirs.dirs[0], error);
    if (!dirs.multicolour && dirs.dirs.size() == 3) return Led::open_triple({dirs.dirs[0], dirs.dirs[1], dirs.dirs[2]}, error);
    error = "no LED folders";
    return std::nullopt;
}

std::optional<Led> find_led(const std::string& root, const std::string& setting,
                            const std::vector<std::string>& paths, std::string& error) {
    // Both steps share error, so it names whichever step failed.
    const auto dirs = find_led_dirs(root, setting, paths, error);
    if (!dirs) return std::nullopt;
    return open_led(*dirs, error);
}

}  // namespace ts::hardware
