/*
 * Computes the light's colour for a mode and a time, and parses the mode and colour settings.
 * Every colour passes through a 2.2 gamma table, built once on first use, so a breath is scaled in
 * perceived level and corrected afterwards.
 */
#include "light_animator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ts::hardware {

namespace {

constexpr double kLedGamma = 2.2;

const std::array<std::uint8_t, 256>& gamma_table() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        // Example: perceived 128 gives 255 * (128/255)^2.2, about 56. The low end of a fade
        // therefore stays on the same drive level for many ticks.
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(i / 255.0, kLedGamma)));
        return t;
    }();
    return table;
}

Rgb corrected(Rgb c) { return {gamma(c.r), gamma(c.g), gamma(c.b)}; }

}  // namespace

std::uint8_t gamma(std::uint8_t level) { return gamma_table()[level]; }

LightMode light_mode_from(const std::string& text) {
    if (text == "static") return LightMode::Static;
    if (text == "breath") return LightMode::Breath;
    if (text == "rainbow") return LightMode::Rainbow;
    return LightMode::Off;
}

std::optional<Rgb> colour_from(const std::string& text) {
    if (!text.empty() && text[0] == '#') return core::parse_hex_colour(text);
    struct Named {
        const char* name;
        Rgb rgb;
    };
    static constexpr Named kNamed[] = {{"red", {255, 0, 0}},     {"green", {0, 255, 0}},  {"blue", {0, 0, 255}},
                                       {"white", {255, 255, 255}}, {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}},
                                       {"magenta", {255, 0, 255}}};
    for (const Named& n : kNamed) {
        if (text == n.name) return n.rgb;
    }
    return std::nullopt;
}

bool animates(LightMode mode) { return mode == LightMode::Breath || mode == LightMode::Rainbow; }

Rgb light_at(LightMode mode, Rgb colour, double seconds) {
    // A negative time is treated as 0, so it shows the mode's first colour.
    const double t = std::max(0.0, seconds);
    switch (mode) {
        case LightMode::Static: return corrected(colour);
        case LightMode::Breath: {
            // Starts dark, full at half the period: (1 - cos) / 2 eases at both ends.
            const double k = (1.0 - std::cos(2.0 * std::numbers::pi * t / kBreathPeriod)) / 2.0;
            const auto scale = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k)); };
            return corrected({scale(colour.r), scale(colour.g), scale(colour.b)});
        }
        // fmod keeps the hue in [0, 360): 12.5 s gives a hue of 90 degrees.
        case LightMode::Rainbow: return corrected(core::hue_to_rgb(360.0 * std::fmod(t, kRainbowPeriod) / kRainbowPeriod));
        case LightMode::Off: break;
    }
    return {};
}

}  // namespace ts::hardware
