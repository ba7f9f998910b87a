// History days and clear ranges. Stored times come from files and clocks that
// can be anything, so the arithmetic saturates instead of overflowing.

#include <velto_model/history.hpp>

#include <velto_model/address.hpp>

#include "text.hpp"

#include <zub_base/saturate.hpp>

namespace velto_model::history {

using zub_base::saturating_add;
using zub_base::saturating_mul;
using zub_base::saturating_sub;

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    std::int64_t r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

} // namespace

std::int64_t local_day(std::int64_t time, std::int64_t offset)
{
    return floor_div(saturating_add(time, saturating_mul<std::int64_t>(offset, 1000)), DAY_MS);
}

std::uint32_t weekday(std::int64_t day)
{
    // 1970-01-01 was a Thursday. Taking the day modulo 7 first keeps +3 from overflowing.
    return static_cast<std::uint32_t>(floor_mod(floor_mod(day, 7) + 3, 7));
}

CivilDate civil(std::int64_t day)
{
    // Days since 0000-03-01 over 400-year eras; the era is taken first so
    // that no intermediate value overflows for any 64-bit day number.
    constexpr std::int64_t ERA = 146'097;
    // 719,468 days from 0000-03-01 to 1970-01-01 are four eras and 135,080 days.
    std::int64_t era = floor_div(day, ERA) + 4;
    std::int64_t doe = floor_mod(day, ERA) + 135'080;
    if (doe >= ERA) {
        doe -= ERA;
        era += 1;
    }
    std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    date.year = saturating_add(saturating_mul<std::int64_t>(era, 400), yoe + (date.month <= 2 ? 1 : 0));
    return date;
}

DayGroup day_group(std::int64_t time, std::int64_t now, std::int64_t offset)
{
    std::int64_t day = local_day(time, offset);
    std::int64_t d = saturating_sub(local_day(now, offset), day);
    if (d <= 0)
        return DayGroup::today();
    if (d == 1)
        return DayGroup::yesterday();
    if (d <= 6)
        return DayGroup::on_weekday(weekday(day));
    return DayGroup::on_date(day);
}

std::optional<std::int64_t> ClearRange::since(std::int64_t now, std::int64_t offset) const
{
    std::int64_t today = saturating_sub(saturating_mul(local_day(now, offset), DAY_MS),
                                        saturating_mul<std::int64_t>(offset, 1000));
    switch (m_value) {
    case LastHour:
        return saturating_sub<std::int64_t>(now, 3'600'000);
    case Today:
        return today;
    case TwoDays:
        return saturating_sub(today, DAY_MS);
    case All:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Visit> visit(std::string_view address, std::string_view title, Typed typed, Privacy privacy)
{
    if (privacy == Privacy::Private)
        return std::nullopt;
    auto key = address::history_key(address);
    if (!key)
        return std::nullopt;
    Visit out { std::move(*key), std::nullopt, typed == Typed::Yes };
    if (std::string_view trimmed = text::trim(title); !trimmed.empty())
        out.title = std::string(trimmed);
    return out;
}

bool records(std::string_view address, Privacy privacy)
{
    return privacy != Privacy::Private && address::history_key(address).has_value();
}

} // namespace velto_model::history
