// The panel as start-up found it, put back at exit: from the record kept in memory (a stop, an
// error, a signal) and from the record file (--restore-panel after a crash), for a backlight
// found on, found off by its power and found off at level 0; the record's text both ways, and
// records that are not whole.
#include "fake_sysfs.hpp"
#include "hardware/devices.hpp"
#include "hardware/panel_record.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace ts::hardware {
namespace {

using test::FakeSysfs;

// Selects the put-back path a case uses: put_back with the record held in memory, or
// restore_from_record reading the saved file.
enum class Exit { InProcess, FromRecordFile };

// Three found states times two exit paths, each with a fresh fake tree so no run sees another's
// writes. on_level is raised to 200 after found(), so a backlight found on (120/0) returns to 120,
// while one found off by bl_power 4 or at level 0 returns at 200 with power 0.
TEST(PanelRecord, ExitPutsTheDevicesBackAsFoundAndLeavesAFoundOffBacklightOn) {
    const struct {
        const char* found_level;
        const char* found_power;
        std::string level, power;  // after the exit
    } cases[] = {
        {"120", "0", "120", "0"},  // on: as found
        {"120", "4", "200", "0"},  // off by its power: on at the level in use
        {"0", "0", "200", "0"},    // off at level 0: the same
    };
    for (const auto& c : cases) {
        for (const Exit exit : {Exit::InProcess, Exit::FromRecordFile}) {
            // Labels each failure, for example "120/4 from the file".
            const std::string row = std::string(c.found_level) + "/" + c.found_power +
                                    (exit == Exit::InProcess ? " in process" : " from the file");
            FakeSysfs sys;
            const std::string bl = sys.add_backlight("panel", "255");
            FakeSysfs::put(bl + "/brightness", std::string(c.found_level) + "\n");
            FakeSysfs::put(bl + "/bl_power", std::string(c.found_power) + "\n");
            const std::string led = sys.add_multicolour("rgb", "red green blue");
            FakeSysfs::put(led + "/multi_intensity", "1 2 3\n");
            const std::string path = record_path(sys.root());
            std::optional<PanelRecord> record;
            {
                // Devices lives only inside this block, so it is destroyed before the put-back
                // below; the asserts closing the block check the dark state the put-back starts
                // from.
                Devices d({sys.backlight("panel"), 5, sys.led("rgb"), {}}, sys.root());
                // Assigning found() into the optional copies it, so raising on_level changes only
                // this copy.
                record = d.found();
                record->on_level = 200;
                // The file is written before the devices are driven, so it holds the found state
                // while the tree is changed afterwards.
                if (exit == Exit::FromRecordFile) {
                    std::string error;
                    ASSERT_TRUE(save_record(path, *record, error)) << error;
                }
                // Driven, then stopped while the screen is dark.
                d.set_light(LightMode::Static, {255, 0, 0});
                // frame_shown and step(0) turn the panel on and show the static red; screen_off
                // and step(1) darken it, leaving bl_power 4 and the LED trigger "none".
                d.frame_shown();
                d.step(0);
                d.screen_off();
                d.step(1);
                ASSERT_EQ(FakeSysfs::get(bl + "/bl_power"), "4") << row;
                ASSERT_EQ(FakeSysfs::get(led + "/trigger"), "none") << row;
            }
            if (exit == Exit::InProcess) {
                EXPECT_EQ(put_back(*record, sys.root()), 0) << row;
            } else {
                EXPECT_EQ(restore_from_record(path, sys.root()), 0) << row;
                // A restore from the file uses it up, so the file must be gone afterwards.
                EXPECT_FALSE(std::filesystem::exists(path)) << row;
            }
            EXPECT_EQ(FakeSysfs::get(bl + "/brightness"), c.level) << row;
            EXPECT_EQ(FakeSysfs::get(bl + "/bl_power"), c.power) << row;
            // "mmc0" is the trigger the fake tree gives a new LED, as the next test reads back; it
            // returns with brightness 0 and the found intensities "1 2 3".
            EXPECT_EQ(FakeSysfs::get(led + "/trigger"), "mmc0") << row;
            EXPECT_EQ(FakeSysfs::get(led + "/brightness"), "0") << row;
            EXPECT_EQ(FakeSysfs::get(led + "/multi_intensity"), "1 2 3") << row;
        }
    }
}

// found() is filled from the devices before any write, so the green LED's heartbeat and the
// others' mmc0 are recorded, not the "none" a driver would set.
TEST(PanelRecord, ThreeLedsAndAnOnOffBacklightAreLookedAtBeforeAnythingIsWritten) {
    FakeSysfs sys;
    sys.add_backlight("switch", "0", true, false);
    for (const char* colour : {"red", "green", "blue"}) sys.add_led(std::string("rgb:") + colour);
    FakeSysfs::put(sys.led("rgb:green") + "/trigger", "none timer [heartbeat]\n");
    Devices d({sys.backlight("switch"), 5, "auto", {}}, sys.root());
    ASSERT_TRUE(d.has_led());
    const PanelRecord& r = d.found();
    ASSERT_TRUE(r.backlight);
    // The on/off backlight is recorded with brightness -1, the same value switch_only carries
    // through the text below.
    EXPECT_EQ(r.backlight->brightness, -1);
    EXPECT_EQ(r.backlight->bl_power, 0);
    ASSERT_EQ(r.leds.size(), 3u);
    EXPECT_EQ(r.leds[0].dir, sys.led("rgb:red"));
    EXPECT_EQ(r.leds[0].trigger, "mmc0");
    EXPECT_EQ(r.leds[1].trigger, "heartbeat");
    // A single-colour LED has no multi_intensity, so its record keeps an empty string.
    EXPECT_EQ(r.leds[2].multi_intensity, "");
}

// An empty record, a full one whose backlight path contains a space, one with LEDs only and one
// with a backlight only must each come back equal after to_text and from_text.
TEST(PanelRecord, TextRoundTrip) {
    PanelRecord full;
    full.on_level = 17;
    full.backlight = FoundBacklight{"/sys/class/backlight/a b", 0, 4};
    full.leds = {{"/sys/class/leds/rgb", "none", 255, "0 10 255"}, {"/sys/class/leds/x:red", "", 1, ""}};
    PanelRecord leds_only;
    leds_only.leds = {{"/sys/class/leds/y", "heartbeat", 0, ""}};
    PanelRecord switch_only;
    switch_only.backlight = FoundBacklight{"/sys/class/backlight/s", -1, 0};
    for (const PanelRecord& r : {PanelRecord{}, full, leds_only, switch_only}) {
        std::string error;
        const auto back = from_text(to_text(r), error);
        ASSERT_TRUE(back) << error << "\n" << to_text(r);
        EXPECT_TRUE(*back == r) << to_text(r);
    }
}

// good is the text of one whole record; each case breaks it by dropping, cutting, appending or
// renaming one line, and the error must name where parsing stopped.
TEST(PanelRecord, ATextThatIsNotAWholeRecordIsRefusedNamingTheLine) {
    PanelRecord r;
    r.on_level = 9;
    r.backlight = FoundBacklight{"/sys/class/backlight/p", 5, 0};
    r.leds = {{"/sys/class/leds/rgb", "none", 3, "1 2 3"}};
    const std::string good = to_text(r);
    const auto without = [&good](const std::string& line) {
        std::string t = good;
        // find expects the line to be present; erase removes only its first occurrence.
        t.erase(t.find(line), line.size());
        return t;
    };
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "line 1: not a panel record"},
        {"something else\n" + good, "line 1: not a panel record"},
        {good.substr(0, good.find("led ")), "no \"end\""},  // cut short
        {without("end\n"), "no \"end\""},
        {without("bl_power 0\n"), "line 5: bl_power expected"},
        {without("on_level 9\n"), "line 2: on_level expected"},
        {good + "led /x\n", "text after the end"},
        {without("trigger none\n"), "trigger expected"},
        {[&] { std::string t = good; t.replace(t.find("brightness 5"), 12, "brightness x"); return t; }(),
         "brightness expected"},
        {[&] { std::string t = good; t.replace(t.find("backlight"), 9, "backlite"); return t; }(), "unexpected"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(from_text(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error << "\n" << c.text;
    }
}

// Three outcomes: no file returns 0 with a single log line, a cut-short file returns 1 and is
// kept, and a record naming folders outside the device classes returns 1 without writing them.
TEST(PanelRecord, RestoreModeOutcomes) {
    FakeSysfs sys;
    const std::string bl = sys.add_backlight("panel", "255");
    const std::string path = record_path(sys.root());
    test::LogCapture logs;
    EXPECT_EQ(restore_from_record(path, sys.root()), 0) << "nothing recorded";
    ASSERT_EQ(logs.messages().size(), 1u);
    EXPECT_NE(logs.messages()[0].find("nothing recorded (" + path + ")"), std::string::npos);

    // The text stops after the backlight line with no "end", so it is refused before anything is
    // written and the backlight keeps its "7\n".
    FakeSysfs::put(path, "touchscreen panel record 1\non_level 3\nbacklight " + bl + "\n");
    EXPECT_EQ(restore_from_record(path, sys.root()), 1) << "a record cut short";
    EXPECT_TRUE(std::filesystem::exists(path)) << "kept to be looked at";
    EXPECT_NE(logs.messages().back().find("ERROR restore-panel: " + path + " is not a panel record"), std::string::npos)
        << logs.text();
    EXPECT_EQ(FakeSysfs::get(bl + "/brightness"), "7\n");

    // Whatever a record names, only device folders are written.
    const std::string outside = sys.root() + "/etc";
    std::filesystem::create_directories(outside);
    FakeSysfs::put(outside + "/brightness", "keep\n");
    PanelRecord r;
    r.backlight = FoundBacklight{outside, 1, 0};
    // The LED path uses ".." to leave the leds class for the backlight folder; it is refused all
    // the same, so the backlight brightness stays as it was.
    r.leds = {{sys.root() + "/sys/class/leds/../backlight/panel", "none", 1, ""}};
    std::string error;
    ASSERT_TRUE(save_record(path, r, error)) << error;
    EXPECT_EQ(restore_from_record(path, sys.root()), 1);
    EXPECT_EQ(FakeSysfs::get(outside + "/brightness"), "keep\n");
    EXPECT_EQ(FakeSysfs::get(bl + "/brightness"), "7\n");
}

// The bracketed entry is the selected one; a list holding a single word yields that word, and
// empty text yields empty.
TEST(PanelRecord, SelectedTrigger) {
    const std::pair<const char*, const char*> cases[] = {
        {"none [mmc0] timer\n", "mmc0"}, {"[none] heartbeat\n", "none"}, {"none\n", "none"}, {"", ""}};
    for (const auto& [list, selected] : cases) EXPECT_EQ(selected_trigger(list), selected) << list;
}

}  // namespace
}  // namespace ts::hardware
