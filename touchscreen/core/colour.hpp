// Colours as the dashboard stores and sends them: 8 bits a channel, written "#rrggbb" in files
// and in the launcher's variables, and a hue for the control centre's colour track and the
// light's rainbow. No SDL: the configuration, the light and the drawing all use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ts::core {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Full saturation and value at `degrees` (any value; taken modulo 360), each channel rounded
// to the nearest level.
Rgb hue_to_rgb(double degrees);

// Exactly "#" and six hex digits, either case; nothing else (no sign, space or "0x").
std::optional<Rgb> parse_hex_colour(std::string_view text);

// "#rrggbb", lower case.
std::string hex_colour(Rgb c);

}  // namespace ts::core
