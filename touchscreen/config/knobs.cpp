/*
 * Turns a Settings snapshot's theme into drawing colours and swaps in the shared snapshot; apply
 * also takes the framebuffer device, then goes through set_settings.
 */
#include "knobs.hpp"

namespace ts::config {

namespace {
std::map<std::string, Color> to_colors(const std::map<std::string, Rgb>& table) {
    std::map<std::string, Color> out;
    for (const auto& [name, c] : table) out[name] = Color{c.r, c.g, c.b};
    return out;
}
}  // namespace

Knobs::Knobs() : colors_(to_colors(settings_->theme.colors)) {}

void Knobs::apply(const Settings& s) {
    fb_dev = s.display.device;
    set_settings(s);
}

void Knobs::set_settings(Settings s) {
    colors_ = to_colors(s.theme.colors);
    // The snapshot is built before the lock is taken, so readers on other threads wait only for
    // the pointer swap.
    auto next = std::make_shared<const Settings>(std::move(s));
    std::lock_guard lock(settings_lock_);
    settings_ = std::move(next);
}

}  // namespace ts::config
