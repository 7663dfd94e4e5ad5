// The weather card: what it says for each state of the weather thread, that it stays inside
// its rectangle, and a picture of page 1 drawn from a served forecast.
#include "page_test.hpp"
#include "http_server.hpp"
#include "pages/skyclock.hpp"
#include "pages/weather_card.hpp"
#include "pages/weather_icons.hpp"
#include "weather/parse.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ts::pages {
namespace {

using weather::ErrorKind;
using weather::Icon;
using weather::WeatherView;

constexpr double kFetched = 1796822100;  // 2026-12-09 14:15 in Berlin (UTC+1), as in the fixture

// Parses the fixture on each call and shares it as a const Forecast.
std::shared_ptr<const weather::Forecast> fixture_forecast() {
    auto r = weather::parse_forecast(test::weather_fixture("forecast_full.json"));
    return std::make_shared<const weather::Forecast>(std::move(*r.forecast));
}

// The view the card gets after a successful fetch: the fixture forecast fetched at kFetched for
// Berlin with a 600 s interval; imperial changes only the unit flag.
WeatherView served(bool imperial = false) {
    WeatherView v;
    v.forecast = fixture_forecast();
    v.fetched_at = kFetched;
    v.imperial = imperial;
    v.place = "Berlin";
    v.interval = 600;
    return v;
}

// Views without a forecast: null stands for a build without weather, problem gives a configuration
// message, and last_error picks the retry or certificate text; with no place the title falls back
// to "Weather".
TEST(WeatherCardText, StatesWithoutAForecastSayWhy) {
    WeatherView problem;
    problem.problem = "set latitude and longitude in [weather]";
    WeatherView asking;
    asking.place = "Berlin";
    WeatherView failing = asking;
    failing.last_error = ErrorKind::Timeout;
    WeatherView uncertified = asking;
    uncertified.last_error = ErrorKind::NoCertificates;
    struct Case {
        const WeatherView* view;
        const char* title;
        std::vector<std::string> message;
    } cases[] = {
        {nullptr, "Weather", {"Weather is not available in this build"}},
        {&problem, "Weather", {"No forecast: set latitude and longitude in [weather]"}},
        {&asking, "Berlin", {"Asking for the forecast…"}},
        {&failing, "Berlin", {"No forecast yet: timed out", "trying again shortly"}},
        {&uncertified, "Berlin", {"No forecast: no CA certificates", "install ca-certificates"}},
    };
    for (const Case& c : cases) {
        const WeatherCardText t = weather_card_text(c.view, kFetched);
        EXPECT_FALSE(t.has_forecast);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.message, c.message);
        EXPECT_TRUE(t.hours.empty() && t.days.empty());
    }
}

// Five minutes after the fetch: 12 hourly entries start at hour 14 and end at 1 (14 + 11 wraps to
// 1), and four days follow today.
TEST(WeatherCardText, AForecastReadsWithUnitsAndItsAge) {
    const WeatherView metric = served(), imperial = served(true);
    const WeatherCardText m = weather_card_text(&metric, kFetched + 5 * 60);
    EXPECT_TRUE(m.has_forecast);
    EXPECT_EQ(m.title, "Berlin");
    EXPECT_EQ(m.updated, "updated 5 min ago");
    EXPECT_FALSE(m.old);
    EXPECT_EQ(m.temperature, "6°C");
    EXPECT_EQ(m.condition, "partly cloudy");
    EXPECT_EQ(m.icon, Icon::SunCloud);
    EXPECT_EQ(m.feels, "2°C");
    EXPECT_EQ(m.humidity, "78%");
    EXPECT_EQ(m.wind, "15 km/h");
    EXPECT_NE(m.high, "--");
    EXPECT_NE(m.low, "--");
    ASSERT_EQ(m.hours.size(), 12u);
    EXPECT_EQ(m.hours.front().hour, "14");
    EXPECT_EQ(m.hours.back().hour, "1");
    ASSERT_EQ(m.days.size(), 4u);
    EXPECT_EQ(m.days.front().name, "Thu");  // 2026-12-10, the day after
    EXPECT_EQ(m.days.back().name, "Sun");

    // The imperial view shows the same figures 6 and 15 with °F and mph, so the card changes only
    // the unit text, not the numbers.
    const WeatherCardText i = weather_card_text(&imperial, kFetched);
    EXPECT_EQ(i.temperature, "6°F");
    EXPECT_EQ(i.wind, "15 mph");
    EXPECT_EQ(i.updated, "updated just now");
}

// With a last error set, the card turns old past 20 minutes: 1200 s is fresh, 1201 s is old.
// Passed hours and days drop out, so at six days and five hours only 5 hours remain, the first at
// 19 (14 + 5), and at eight days none.
TEST(WeatherCardText, AnOldForecastIsMarkedAndShowsWhatIsStillAhead) {
    WeatherView v = served();
    v.last_error = ErrorKind::Connect;
    struct Case {
        double age;
        bool old;
        const char* updated;
        std::size_t hours, days;
        const char* first_hour;
    } cases[] = {
        {20 * 60, false, "updated 20 min ago", 12, 4, "14"},
        {20 * 60 + 1, true, "old · updated 20 min ago", 12, 4, "14"},
        {3 * 86400, true, "old · updated 3 days ago", 12, 3, "14"},
        {6 * 86400 + 3600 * 5, true, "old · updated 6 days ago", 5, 0, "19"},
        {8 * 86400, true, "old · updated 8 days ago", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const WeatherCardText t = weather_card_text(&v, kFetched + c.age);
        EXPECT_EQ(t.old, c.old) << c.age;
        EXPECT_EQ(t.updated, c.updated);
        ASSERT_EQ(t.hours.size(), c.hours) << c.age;
        EXPECT_EQ(t.days.size(), c.days) << c.age;
        if (!t.hours.empty()) {
            EXPECT_EQ(t.hours.front().hour, c.first_hour);
        }
        // Beyond seven days the forecast holds no entry for today, so the high falls back to "--".
        if (c.age > 7 * 86400) {
            EXPECT_EQ(t.high, "--") << "no today in the forecast";
        }
    }
}

using WeatherCard = test::FontPageTest;

// The one fitting helper, measured with the real fonts: what fits is kept whole, what does not
// is cut at a character, never inside one, and never wider than asked.
TEST_F(WeatherCard, FitWidthCutsAtCharactersAndStaysInside) {
    // All cases use size 17; full is the measured width of the whole phrase, so it and anything
    // wider keep the text unchanged.
    paint::TextPainter& t = knobs.text;
    const std::string ellipsis = "\u2026";
    const int full = t.width("Partly cloudy", 17);
    const struct {
        std::string text;
        int max_w;
        std::string want;  // empty: cut, checked by its properties
    } cases[] = {
        {"Partly cloudy", full, "Partly cloudy"},
        {"Partly cloudy", full + 40, "Partly cloudy"},
        {"", 0, ""},
        {"Partly cloudy", t.width("Partly" + ellipsis, 17), "Partly" + ellipsis},  // the space goes
        {"Partly cloudy", 1, ellipsis},
        {"Zürich Höhe Straße", t.width("Zürich Höhe Straße", 17) - 1, ""},
        {"日本語のテキスト", t.width("日本語のテキスト", 17) / 2, ""},
    };
    // Cases with an expected string, or with empty text, must match exactly; cut cases are checked
    // instead for a trailing ellipsis, a non-empty prefix of the input, a width within max_w and a
    // cut on a character boundary.
    for (const auto& c : cases) {
        const std::string got = paint::fit_width(t, c.text, 17, c.max_w);
        if (!c.want.empty() || c.text.empty()) {
            EXPECT_EQ(got, c.want) << c.text << " in " << c.max_w;
            continue;
        }
        ASSERT_TRUE(got.ends_with(ellipsis)) << got;
        const std::string kept = got.substr(0, got.size() - ellipsis.size());
        EXPECT_TRUE(c.text.starts_with(kept)) << got;
        EXPECT_FALSE(kept.empty()) << c.text;
        EXPECT_LE(t.width(got, 17), c.max_w) << got;
        // Cut at a character boundary: what follows the kept part starts a character.
        EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80) << got;
    }
}

// Each view is drawn on a cleared page three hours after the fetch; at least half the card must be
// painted (352 × 370 / 2 = 65120 pixels) and nothing outside it.
TEST_F(WeatherCard, EveryStateAndEveryIconStaysInsideTheCard) {
    const SDL_Rect rect{12, 250, 352, 370};
    std::vector<WeatherView> views;
    WeatherView problem;
    problem.problem = "set latitude and longitude in [weather]";
    views.push_back(problem);
    // Every code of the table, day and night, with an extreme temperature and a long name.
    for (int code : {0, 1, 2, 3, 45, 51, 56, 61, 66, 71, 77, 80, 85, 95, 99, 7}) {
        for (bool day : {true, false}) {
            WeatherView v = served(true);
            // The fixture is shared and const, so each variant edits its own copy before taking it
            // as its forecast.
            auto f = std::make_shared<weather::Forecast>(*v.forecast);
            f->current.code = code;
            f->current.is_day = day;
            f->current.temperature = -128.4;
            for (auto& h : f->hours) h.code = code, h.temperature = -40.6;
            for (auto& d : f->days) d.code = code, d.high = -100.2, d.low = -120.7;
            v.forecast = f;
            v.place = "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch";
            views.push_back(v);
        }
    }
    for (const WeatherView& v : views) {
        core::Surface page = core::make_alpha_surface(376, 960);
        SDL_FillRect(page.get(), nullptr, 0);
        draw_weather_card(knobs, page.get(), rect, &v, kFetched + 3 * 3600);
        const auto [inside, outside] = test::drawn_inside_outside(page.get(), rect);
        EXPECT_GT(inside, rect.w * rect.h / 2);
        EXPECT_EQ(outside, 0) << (v.forecast ? v.forecast->current.code : -1);
    }
}

// One sample point per icon inside an 80 px square at (10, 10): yellow means r above 200, g above
// 150 and b below 120, blue means b above 200 and r below 120; the Moon point is neither, and
// nothing may be drawn outside the square.
TEST_F(WeatherCard, IconsShowTheirSkyAtTheirCentreAndStayInTheirSquare) {
    struct Case {
        Icon icon;
        int x, y;  // a point of the icon, in an 80 px square at (10, 10)
        bool yellow, blue;
    } cases[] = {
        {Icon::Sun, 50, 50, true, false},     {Icon::SunCloud, 36, 32, true, false}, {Icon::Rain, 47, 77, false, true},
        {Icon::Thunder, 52, 72, true, false}, {Icon::Moon, 30, 50, false, false},
    };
    for (const Case& c : cases) {
        core::Surface s = core::make_alpha_surface(100, 100);
        SDL_FillRect(s.get(), nullptr, 0);
        draw_weather_icon(s.get(), c.icon, 10, 10, 80);
        const SDL_Color p = test::pixel_at(s.get(), c.x, c.y);
        EXPECT_EQ(p.a, 255) << static_cast<int>(c.icon);
        EXPECT_EQ(p.r > 200 && p.g > 150 && p.b < 120, c.yellow) << static_cast<int>(c.icon);
        EXPECT_EQ(p.b > 200 && p.r < 120, c.blue) << static_cast<int>(c.icon);
        EXPECT_EQ(test::drawn_inside_outside(s.get(), {10, 10, 80, 80}).second, 0);
    }
}

// Page 1 drawn from a forecast the weather thread fetched from a loopback server; with
// TS_RENDER_DIR set, the picture is kept as page1_weather.bmp for a look.
TEST_F(WeatherCard, PageOneFromAServedForecast) {
    // The loopback server answers every request with the fixture; the settings point the service
    // at its url, an empty cache_path and a wall clock pinned to kFetched make the fetch the only
    // source.
    test::HttpServer server([](const std::string&) {
        return test::HttpReply{200, test::weather_fixture("forecast_full.json")};
    });
    auto settings = std::make_shared<config::Settings>();
    settings->weather = {52.52, 13.41, "Berlin", "metric", server.url()};
    weather::ServiceOptions options;
    options.cache_path = "";
    options.wall_now = [] { return kFetched; };
    weather::WeatherService service([&] { return std::shared_ptr<const config::Settings>(settings); },
                                    [] { return 600.0; }, options);
    service.start();
    // The test stops here if the service gives no view with a forecast within the wait.
    ASSERT_TRUE(service.wait_for([](const WeatherView& v) { return v.forecast != nullptr; }, 10)->forecast);

    SkyClock page(knobs, {}, &service);
    // The page clock is pinned to 14:20:07, five minutes after the fetch; std::tm counts tm_year
    // from 1900 and tm_mon from 0.
    page.local_time = [] {
        std::tm t{};
        t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 9, t.tm_hour = 14, t.tm_min = 20, t.tm_sec = 7, t.tm_wday = 3;
        return t;
    };
    page.unix_time = [] { return kFetched + 5 * 60; };
    core::Surface s = core::make_alpha_surface(376, 960);
    // The background 12, 14, 18 sums to 44, the sum that marks an untouched pixel below.
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 12, 14, 18, 255));
    page.draw_weather_page(s.get(), {0, 30, 376, 930});
    // The card's own colour shows between its rows, nothing of it spills above the card.
    const SDL_Color above = test::pixel_at(s.get(), 20, 248), inside = test::pixel_at(s.get(), 20, 262);
    // Row 248 is above the card and must keep the background; row 262 lies within it and must not.
    EXPECT_EQ(above.r + above.g + above.b, 12 + 14 + 18);
    EXPECT_NE(inside.r + inside.g + inside.b, 12 + 14 + 18);
    // The picture is written only when TS_RENDER_DIR is set, and a failed save stops the test with
    // SDL's error.
    if (const char* dir = std::getenv("TS_RENDER_DIR")) {
        const std::string path = std::string(dir) + "/page1_weather.bmp";
        ASSERT_EQ(SDL_SaveBMP(s.get(), path.c_str()), 0) << SDL_GetError();
    }
}

}  // namespace
}  // namespace ts::pages
