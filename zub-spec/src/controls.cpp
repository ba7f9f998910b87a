#include <zub_spec/controls.hpp>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include <zub_base/panic.hpp>

namespace zub_spec::controls {

namespace {

// Exactly `width` ASCII digits.
std::optional<unsigned> digits(std::string_view field, std::size_t width)
{
    if (field.size() != width)
        return std::nullopt;
    unsigned value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

ZubTime ZubTime::from_seconds_of_day(std::int64_t seconds)
{
    std::int64_t s = seconds % 86400;
    if (s < 0)
        s += 86400;
    return { static_cast<std::uint8_t>(s / 3600), static_cast<std::uint8_t>(s / 60 % 60),
             static_cast<std::uint8_t>(s % 60) };
}

ZubTime ZubTime::now() { return from_seconds_of_day(now_epoch_millis() / 1000); }

std::optional<ZubTime> ZubTime::parse_iso(std::string_view text)
{
    auto fields = split(text, ':');
    if (fields.size() != 2 && fields.size() != 3)
        return std::nullopt;
    auto hour = digits(fields[0], 2);
    auto minute = digits(fields[1], 2);
    auto second = fields.size() == 3 ? digits(fields[2], 2) : std::optional<unsigned>(0);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return ZubTime { static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute),
                     static_cast<std::uint8_t>(*second) };
}

std::string ZubTime::to_string() const
{
    if (second == 0)
        return fmt::format("{:02}:{:02}", hour, minute);
    return fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
}

bool ZubDate::is_leap_year(std::int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint8_t ZubDate::days_in_month(std::int32_t year, std::uint8_t month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return is_leap_year(year) ? 29 : 28;
    default:
        return 0;
    }
}

std::optional<ZubDate> ZubDate::make(std::int32_t year, std::uint8_t month, std::uint8_t day)
{
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return std::nullopt;
    return ZubDate { year, month, day };
}

ZubDate ZubDate::today()
{
    using namespace std::chrono;
    auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(now_epoch_millis())));
    year_month_day ymd(days);
    return { static_cast<int>(ymd.year()), static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
             static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day())) };
}

std::optional<ZubDate> ZubDate::parse_iso(std::string_view text)
{
    auto fields = split(text, '-');
    if (fields.size() != 3)
        return std::nullopt;
    auto year = digits(fields[0], 4);
    auto month = digits(fields[1], 2);
    auto day = digits(fields[2], 2);
    if (!year || !month || !day || *month > 12 || *day > 31)
        return std::nullopt;
    return make(static_cast<std::int32_t>(*year), static_cast<std::uint8_t>(*month), static_cast<std::uint8_t>(*day));
}

std::string ZubDate::to_string() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

std::int64_t now_epoch_millis()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return std::max<std::int64_t>(ms, 0);
}

std::int64_t now_epoch_secs() { return now_epoch_millis() / 1000; }

std::string fmt_value(std::uint32_t decimals, double value)
{
    if (decimals > 65535)
        zub_base::fatal("zub_spec::controls", "Formatting argument out of range");
    return fmt::format("{:.{}f}", value, decimals);
}

namespace pager {
bool PagerState::accepts(std::uint64_t gen, std::uint64_t token) const
{
    return gen == generation && std::find(pages.begin(), pages.end(), token) != pages.end();
}
} // namespace pager

} // namespace zub_spec::controls
