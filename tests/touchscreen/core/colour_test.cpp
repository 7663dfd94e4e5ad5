// The one colour parser and hue: every text the configuration or the launcher may hand it,
// and the hue at the primaries and between them.
#include "core/colour.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ts::core {
namespace {

TEST(Colour, ParsesExactlySixHexDigits) {
    const struct {
        std::string text;
        std::optional<Rgb> want;
    } cases[] = {
        {"#00ff80", Rgb{0, 255, 128}},
        {"#ABCDEF", Rgb{0xab, 0xcd, 0xef}},
        {"#aBc0D9", Rgb{0xab, 0xc0, 0xd9}},
        {"#000000", Rgb{0, 0, 0}},
        {"#ffffff", Rgb{255, 255, 255}},
        // strtoul took these: a sign, leading space, a 0x prefix.
        {"#-00001", std::nullopt},
        {"#+12345", std::nullopt},
        {"# 12345", std::nullopt},
        {"#0x1234", std::nullopt},
        {"#00ff8", std::nullopt},
        {"#00ff800", std::nullopt},
        {"#00ffzz", std::nullopt},
        {"00ff80", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {std::string("#00\0f80", 7), std::nullopt},
        {"green", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_colour(c.text), c.want) << c.text;
}

TEST(Colour, WritesWhatItParses) {
    for (const char* text : {"#000000", "#00ff80", "#abcdef", "#ffffff", "#0a0b0c"}) {
        const auto rgb = parse_hex_colour(text);
        ASSERT_TRUE(rgb) << text;
        EXPECT_EQ(hex_colour(*rgb), text);
    }
}

TEST(Colour, HueRoundsToTheNearestLevel) {
    const struct {
        double degrees;
        Rgb want;
    } cases[] = {
        {0, {255, 0, 0}},     {60, {255, 255, 0}},  {120, {0, 255, 0}},  {180, {0, 255, 255}},
        {240, {0, 0, 255}},   {300, {255, 0, 255}}, {360, {255, 0, 0}},  {720 + 120, {0, 255, 0}},
        {-120, {0, 0, 255}},  {30, {255, 128, 0}},  {90, {128, 255, 0}}, {359, {255, 0, 4}},
        {1, {255, 4, 0}},     {59.9999999, {255, 255, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_colour(hue_to_rgb(c.degrees)), hex_colour(c.want)) << c.degrees;
}

}  // namespace
}  // namespace ts::core
