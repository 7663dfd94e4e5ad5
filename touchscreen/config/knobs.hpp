// The built-in configuration: panel geometry, colours, refresh intervals, fonts and the
// cache of rendered text. The intervals and colours come from the file's Settings snapshot,
// the one copy of them. Threads: the intervals read the snapshot under its lock, since the
// refresh thread reads them while a reload on the main thread swaps it; colours, fb_dev and
// the rest are main thread only.
#pragma once

#include "settings.hpp"

#include "../paint/paint.hpp"
#include "../services/config.hpp"

#include <memory>
#include <mutex>

namespace ts::config {

using core::Color;

class Knobs : public services::Config {
public:
    Knobs();

    std::string fb_dev = "/dev/fb0";
    int screen_width = 376;
    int screen_height = 960;
    int cpu_height = 650, mem_height = 274;   // pixels; page 2 fits 12 + 650 + 12 + 274
    int net_height = 300, proc_height = 600;  // pixels; page 3 fits 12 + 300 + 12 + 600
    std::string font_regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string font_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    std::string FB_DEV() const override { return fb_dev; }
    int SCREEN_WIDTH() const override { return screen_width; }
    int SCREEN_HEIGHT() const override { return screen_height; }
    const std::map<std::string, Color>& COLORS() const override { return colors_; }
    // Seconds; any thread.
    double CPU_UPDATE_INTERVAL() const override { return settings()->refresh.cpu; }
    double MEMORY_UPDATE_INTERVAL() const override { return settings()->refresh.memory; }
    double DISK_UPDATE_INTERVAL() const override { return settings()->refresh.disk; }
    double NETWORK_UPDATE_INTERVAL() const override { return settings()->refresh.network; }
    double PROCESS_UPDATE_INTERVAL() const override { return settings()->refresh.process; }
    double TIME_UPDATE_INTERVAL() const override { return settings()->refresh.time; }
    double WEATHER_UPDATE_INTERVAL() const override { return settings()->weather.interval; }
    double BG_CHANGE_INTERVAL() const override { return settings()->refresh.background; }

    void init_fonts() override { text.load(font_regular, font_bold); }
    void clear_surface_cache() override { text.clear_cache(); }
    int get_cpu_height() override { return cpu_height; }
    int get_mem_height() override { return mem_height; }
    int get_net_height() override { return net_height; }
    int get_proc_height() override { return proc_height; }

    // Fonts and rendered text shared by the built-in pages and control centre.
    paint::TextPainter text;

    Color color(const std::string& name) const { return colors_.at(name); }

    // The file's sections as one immutable snapshot; any thread. A reload swaps in a new one,
    // so a reader keeps a consistent set for as long as it holds the pointer.
    std::shared_ptr<const Settings> settings() const {
        std::lock_guard lock(settings_lock_);
        return settings_;
    }
    // Takes a loaded file: the snapshot and the framebuffer device. Main thread only. The
    // device only matters before the display opens.
    void apply(const Settings& s);

    // The snapshot alone, with the colours drawn from it. Main thread only.
    void set_settings(Settings s);

private:
    mutable std::mutex settings_lock_;
    std::shared_ptr<const Settings> settings_ = std::make_shared<const Settings>();
    // settings_'s theme in the drawing code's type; main thread only.
    std::map<std::string, Color> colors_;
};

}  // namespace ts::config
