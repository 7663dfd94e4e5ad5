/*
 * Turns a weather view into the text a weather card shows, then paints that text.
 * weather_card_text picks one of four cases: no view, a problem, no forecast yet, or a forecast.
 * In the last case it formats the current conditions, today's high and low, up to twelve coming
 * hours and up to four following days. draw_weather_card lays that text out at fixed offsets below
 * the card's top. The overload taking a view just runs the two in turn, so the text can be checked
 * without drawing.
 */
#include "weather_card.hpp"

#include "cards.hpp"
#include "weather_icons.hpp"

#include "../paint/paint.hpp"

#include <cmath>

namespace ts::pages {
namespace {

using weather::condition_of;

constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01 was a Thursday

std::string degrees(double v, const char* unit = "") {
    // A missing figure shows as "--". Otherwise it is rounded to whole degrees: 21.6 gives "22°"
    // plus the unit.
    if (!std::isfinite(v)) return "--";
    const long r = std::lround(v);
    return std::to_string(r == 0 ? 0 : r) + "°" + unit;
}

std::string whole(double v, const char* unit) {
    if (!std::isfinite(v)) return "--";
    return std::to_string(std::lround(v)) + unit;
}

// Splits text at spaces into lines of at most max_w pixels.
std::vector<std::string> wrap(paint::TextPainter& t, const std::string& text, int size, int max_w) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // The test is <= so the last word, which has no space after it, is still taken. An empty text
    // yields no lines.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // A first word on a line is kept even when wider than max_w, so no line is ever empty.
        if (!line.empty() && t.width(longer, size) > max_w) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void centred(paint::TextPainter& t, SDL_Surface* s, const std::string& text, int cx, int y, int size, core::Color c,
             bool bold = false) {
    t.draw(s, text, cx - t.width(text, size, bold) / 2, y, size, c, bold);
}

}  // namespace

WeatherCardText weather_card_text(const weather::WeatherView* view, double now) {
    WeatherCardText out;
    // The place names the card whenever the view has one, even in the message cases.
    out.title = view != nullptr && !view->place.empty() ? view->place : "Weather";
    if (view == nullptr) {
        out.message = {"Weather is not available in this build"};
        return out;
    }
    if (!view->problem.empty()) {
        out.message = {"No forecast: " + view->problem};
        return out;
    }
    // No forecast yet: the last error decides between waiting, naming the missing certificates, or
    // naming the error and promising a retry.
    if (!view->forecast) {
        if (view->last_error == weather::ErrorKind::None) {
            out.message = {"Asking for the forecast…"};
        } else if (view->last_error == weather::ErrorKind::NoCertificates) {
            // Retrying cannot help: say what to install.
            out.message = {"No forecast: no CA certificates", "install ca-certificates"};
        } else {
            out.message = {"No forecast yet: " + std::string(weather::error_name(view->last_error)),
                           "trying again shortly"};
        }
        return out;
    }
    const weather::Forecast& f = *view->forecast;
    out.has_forecast = true;
    out.old = weather::is_old(*view, now);
    // A negative age (a clock step back) is shown as zero.
    out.updated = (out.old ? "old · updated " : "updated ") + weather::age_text(std::max(0.0, now - view->fetched_at));
    const char* unit = view->imperial ? "F" : "C";
    const auto cond = condition_of(f.current.code, f.current.is_day);
    out.temperature = degrees(f.current.temperature, unit);
    out.condition = cond.words;
    out.icon = cond.icon;
    out.feels = degrees(f.current.apparent, unit);
    out.humidity = whole(f.current.humidity, "%");
    out.wind = whole(f.current.wind, view->imperial ? " mph" : " km/h");

    const int today = weather::today_index(f, now);
    // A negative today_index means no day of the forecast is today, so both figures show "--".
    if (today >= 0) {
        out.high = degrees(f.days[today].high);
        out.low = degrees(f.days[today].low);
    } else {
        out.high = out.low = "--";
    }
    for (const weather::Hour& h : weather::next_hours(f, now, 12)) {
        // Seconds into the local day, kept non-negative: -3600 gives 82800, hour 23.
        const auto local = ((h.local_time % 86400) + 86400) % 86400;
        const bool day_hour = local >= 6 * 3600 && local < 20 * 3600;  // good enough for a 20 px icon
        // The chance of rain is shown only from 10 up, so an hour with 5 gets an empty string.
        out.hours.push_back({std::to_string(local / 3600), degrees(h.temperature),
                             h.precipitation >= 10 ? std::to_string(h.precipitation) : "",
                             condition_of(h.code, day_hour).icon});
    }
    // Tomorrow on; a cached forecast past its own days shows what remains.
    const std::size_t first = today >= 0 ? static_cast<std::size_t>(today) + 1 : f.days.size();
    for (std::size_t i = first; i < f.days.size() && out.days.size() < 4; ++i) {
        const weather::Day& d = f.days[i];
        // Whole days since the epoch mod 7, made non-negative: day 4 gives index 4, "Mon".
        const auto weekday = ((d.local_date / 86400) % 7 + 7) % 7;
        out.days.push_back({kWeekdays[weekday], degrees(d.high), degrees(d.low), condition_of(d.code, true).icon});
    }
    return out;
}

void draw_weather_card(config::Knobs& knobs, SDL_Surface* s, SDL_Rect rect, const weather::WeatherView* view,
                       double now) {
    draw_weather_card(knobs, s, rect, weather_card_text(view, now));
}

void draw_weather_card(config::Knobs& knobs, SDL_Surface* s, SDL_Rect rect, const WeatherCardText& c) {
    paint::TextPainter& t = knobs.text;
    const core::Color text = knobs.color("text"), gray = knobs.color("text_gray"), accent = knobs.color("accent");
    paint::rounded_box(s, rect, 18, knobs.color("card"), 200);
    const int left = rect.x + kPad, right = rect.x + rect.w - kPad, inner = right - left;

    // Place on the left, the forecast's age on the right.
    const int updated_w = t.width(c.updated, 14);
    // The age is drawn first, so the title can be cut to the room left of it with a 12 px gap.
    t.draw(s, c.updated, right - updated_w, rect.y + 18, 14, c.old ? knobs.color("warn") : gray);
    t.draw(s, paint::fit_width(t, c.title, 18, inner - updated_w - 12, true), left, rect.y + kPad, 18, text, true);

    if (!c.has_forecast) {
        int y = rect.y + 70;
        for (const std::string& m : c.message) {
            // Each message is wrapped to the card's inner width, 26 px per line.
            for (const std::string& line : wrap(t, m, 17, inner)) {
                t.draw(s, line, left, y, 17, text);
                y += 26;
            }
        }
        return;
    }

    // Now: icon, temperature and words; today's high and low on the right.
    const int top = rect.y + 50;
    draw_weather_icon(s, c.icon, left - 4, top, 80);
    const std::string hi = "high " + c.high, lo = "low " + c.low;
    // The high and low column starts at the wider of the two texts' left edges.
    const int range_x = right - std::max(t.width(hi, 16), t.width(lo, 16));
    int temp_size = 44;
    while (temp_size > 28 && left + 84 + t.width(c.temperature, temp_size, true) + 8 > range_x) temp_size -= 4;
    t.draw(s, c.temperature, left + 84, top - 2, temp_size, text, true);
    t.draw(s, paint::fit_width(t, c.condition, 17, right - left - 84), left + 84, top + 54, 17, text);
    t.draw(s, hi, right - t.width(hi, 16), top + 4, 16, text);
    t.draw(s, lo, right - t.width(lo, 16), top + 28, 16, gray);

    // Feels-like, humidity, wind in three columns.
    const int facts_y = rect.y + 138;
    const std::pair<const char*, const std::string*> facts[] = {
        {"feels like", &c.feels}, {"humidity", &c.humidity}, {"wind", &c.wind}};
    for (int i = 0; i < 3; ++i) {
        const int x = left + i * inner / 3;
        t.draw(s, facts[i].first, x, facts_y, 13, gray);
        t.draw(s, *facts[i].second, x, facts_y + 18, 17, text);
    }
    paint::fill(s, {left, rect.y + 184, inner, 1}, knobs.color("track"));

    // The next twelve hours: hour, icon, temperature, chance of rain (from 10 %).
    t.draw(s, "next 12 hours", left, rect.y + 190, 12, gray);
    const std::string rain_caption = "chance of rain %";
    t.draw(s, rain_caption, right - t.width(rain_caption, 12), rect.y + 190, 12, accent);
    const int hours_y = rect.y + 208;
    const int n = static_cast<int>(c.hours.size());
    for (int i = 0; i < n; ++i) {
        const HourCell& h = c.hours[i];
        // Each hour takes a twelfth of the inner width, with the remainder spread by integer
        // division. Fewer than twelve hours leave the right end empty.
        const int x0 = left + i * inner / 12, x1 = left + (i + 1) * inner / 12, cx = (x0 + x1) / 2;
        centred(t, s, h.hour, cx, hours_y, 13, gray);
        draw_weather_icon(s, h.icon, cx - 11, hours_y + 18, 22);
        const std::string temp =
            t.width(h.temperature, 13) < x1 - x0 ? h.temperature : h.temperature.substr(0, h.temperature.size() - 2);
        centred(t, s, temp, cx, hours_y + 42, 13, text);
        centred(t, s, h.rain, cx, hours_y + 60, 12, accent);
    }
    paint::fill(s, {left, rect.y + 286, inner, 1}, knobs.color("track"));

    // The next four days: name, icon, high and low.
    const int days_y = rect.y + 292;
    for (std::size_t i = 0; i < c.days.size(); ++i) {
        const DayCell& d = c.days[i];
        // The centre of the i-th quarter of the inner width.
        const int cx = left + static_cast<int>(i) * inner / 4 + inner / 8;
        centred(t, s, d.name, cx, days_y, 14, text, true);
        draw_weather_icon(s, d.icon, cx - 14, days_y + 19, 28);
        const std::string low = " " + d.low;
        const int w = t.width(d.high, 15) + t.width(low, 15);
        const int x = cx - w / 2;
        // draw returns the width it drew, so the gray low starts right where the high ends, and
        // the pair together is centred on cx.
        t.draw(s, low, x + t.draw(s, d.high, x, days_y + 49, 15, text), days_y + 49, 15, gray);
    }
}

}  // namespace ts::pages
