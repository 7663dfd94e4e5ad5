/*
 * Date arithmetic and selection for forecast data. parse_local_time turns the service's local
 * timestamps into seconds on the location's own clock. next_hours and today_index shift the
 * current UTC time by the forecast's utc_offset onto that same clock, so they can compare it
 * directly with Hour::local_time and Day::local_date. error_name gives the text used in log lines
 * for each ErrorKind.
 */
#include "forecast.hpp"

#include <cmath>

namespace ts::weather {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), for any year.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls last. Example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Rounds the era down for negative years, which keeps yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within a March-based year: 1 March is 0 and the last day of February is 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    // Fails when fewer than n characters remain; on a non-digit, out may already hold a partial
    // value.
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Rounds down rather than toward zero. Example: floor_div(-1, 86400) is -1, so a second before the
// epoch falls in the day that starts at -86400.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string_view error_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None: return "none";
        case ErrorKind::Dns: return "host not found";
        case ErrorKind::Connect: return "cannot connect";
        case ErrorKind::Timeout: return "timed out";
        case ErrorKind::HttpStatus: return "HTTP error";
        case ErrorKind::TooLarge: return "response too large";
        case ErrorKind::NoCertificates: return "no CA certificates";
        case ErrorKind::Transfer: return "transfer failed";
        case ErrorKind::InvalidJson: return "invalid JSON";
        case ErrorKind::MissingField: return "missing field";
        case ErrorKind::WrongType: return "field of the wrong type";
        case ErrorKind::WrongLength: return "arrays of the wrong length";
    }
    return "unknown";
}

bool parse_local_time(std::string_view s, std::int64_t& out) {
    int y, mo, d, h = 0, mi = 0;
    // Only "YYYY-MM-DD" (10 characters) or "YYYY-MM-DDTHH:MM" (16 characters) pass; seconds or a
    // zone suffix are refused.
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d)) {
        return false;
    }
    if (s.size() != 10) {
        if (s.size() != 16 || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi)) {
            return false;
        }
    }
    // Hours and minutes come from digits and cannot be negative, so only their upper bounds are
    // checked. A bare date stays at 00:00.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return false;
    out = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60;
    return true;
}

std::vector<Hour> next_hours(const Forecast& f, double unix_now, std::size_t count) {
    const auto local_now = static_cast<std::int64_t>(std::floor(unix_now)) + f.utc_offset;
    std::vector<Hour> out;
    for (const Hour& h : f.hours) {
        if (out.size() == count) break;
        // An hour is kept while its end is still ahead, so the running hour comes first. Example:
        // at 14:30 local, the 14:00 hour (ending 15:00) is kept and the 13:00 hour is not.
        if (h.local_time + 3600 > local_now) out.push_back(h);
    }
    return out;
}

int today_index(const Forecast& f, double unix_now) {
    const auto local_now = static_cast<std::int64_t>(std::floor(unix_now)) + f.utc_offset;
    // Example: a local_now of 90000 gives a midnight of 86400, and only a day whose local_date is
    // exactly that matches.
    const std::int64_t midnight = floor_div(local_now, 86400) * 86400;
    for (std::size_t i = 0; i < f.days.size(); ++i) {
        if (f.days[i].local_date == midnight) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace ts::weather
