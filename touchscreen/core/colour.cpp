/*
 * Converts between colours and text: a hue in degrees to a fully saturated RGB colour, and
 * "#rrggbb" strings both ways.
 */
#include "colour.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ts::core {
namespace {

// Clamps to 0..1 before scaling, so 0.5 rounds to 128.
std::uint8_t level(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

Rgb hue_to_rgb(double degrees) {
    double d = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so -30 becomes 330 here.
    if (d < 0) d += 360.0;
    const double h = d / 60.0;
    // At 90 degrees, h is 1.5, x is level(0.5) = 128, and case 1 gives {128, 255, 0}.
    const std::uint8_t x = level(1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    switch (static_cast<int>(h)) {
        case 0: return {255, x, 0};
        case 1: return {x, 255, 0};
        case 2: return {0, 255, x};
        case 3: return {0, x, 255};
        case 4: return {x, 0, 255};
        default: return {255, 0, x};
    }
}

std::optional<Rgb> parse_hex_colour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint8_t bytes[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // Two digits each, whole: from_chars takes no sign, space or prefix into an unsigned.
        const char* first = text.data() + 1 + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
        if (error != std::errc{} || end != first + 2) return std::nullopt;
    }
    return Rgb{bytes[0], bytes[1], bytes[2]};
}

std::string hex_colour(Rgb c) {
    char buf[8];
    // For example, {0, 170, 255} gives "#00aaff".
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

}  // namespace ts::core
