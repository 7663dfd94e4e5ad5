// What start-up found on the panel's devices, so that exit can put it back: the backlight's
// level and power, each LED's trigger and level. Kept in a small file in the runtime folder,
// written once at start, so that `touchscreen --restore-panel` (the unit's ExecStopPost) does
// the same after a crash or a SIGKILL. No SDL, no threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ts::hardware {

struct FoundBacklight {
    std::string dir;
    long brightness = -1;  // -1: no brightness file (max_brightness 0: on/off only)
    long bl_power = -1;    // -1: no bl_power file
    // Off as found (a stop while the screen was dark, or someone else's choice): never put back.
    bool was_off() const { return bl_power > 0 || brightness == 0; }
    bool operator==(const FoundBacklight&) const = default;
};

struct FoundLed {
    std::string dir;
    std::string trigger;          // the one selected ("none", "heartbeat"); empty: no trigger file
    long brightness = 0;
    std::string multi_intensity;  // empty for a plain LED
    bool operator==(const FoundLed&) const = default;
};

struct PanelRecord {
    std::optional<FoundBacklight> backlight;
    std::vector<FoundLed> leds;
    long on_level = -1;  // the level a backlight found off is left on at; -1: its maximum
    bool empty() const { return !backlight && leds.empty(); }
    bool operator==(const PanelRecord&) const = default;
};

// What a device folder holds now; nullopt, with error naming the file, when it cannot be read.
std::optional<FoundBacklight> look_at_backlight(const std::string& dir, std::string& error);
std::optional<FoundLed> look_at_led(const std::string& dir, std::string& error);

// The selected trigger of a trigger file's list: the word in brackets ("none [mmc0] timer").
std::string selected_trigger(const std::string& list);

std::string to_text(const PanelRecord& record);
// nullopt when the text is not a whole record; error names the line and what is wrong.
std::optional<PanelRecord> from_text(const std::string& text, std::string& error);

// Puts the devices back as recorded, a backlight found off on at on_level instead. Only
// entries of the backlight and leds class folders under root are written, whatever the record
// names. Returns the number of files that refused (each logged once, naming the file).
int put_back(const PanelRecord& record, const std::string& root);

// The record's file in the runtime folder.
std::string record_path(const std::string& runtime_dir);

// Writes the record atomically; false, with error naming the file, when it could not.
bool save_record(const std::string& path, const PanelRecord& record, std::string& error);

// The --restore-panel mode: reads the record at path, puts the devices back, removes the
// record. Logs one line for the outcome. 0 when done or nothing was recorded; 1 when the record
// cannot be read or is not one (the file is kept and named) or a device refused a write.
int restore_from_record(const std::string& path, const std::string& root);

}  // namespace ts::hardware
