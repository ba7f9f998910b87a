#include <zub_part_http/http_date.hpp>

#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/core.h>

namespace zub_part_http {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
constexpr std::array<std::string_view, 7> DAYS = { "Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed" }; // 1970-01-01 was a Thursday

// A cursor over the text with the small parsers the three forms need.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }
    void spaces()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    bool literal(char c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<int> number(std::size_t min_digits, std::size_t max_digits)
    {
        std::size_t start = i;
        while (i < s.size() && i - start < max_digits && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i - start < min_digits)
            return std::nullopt;
        int v = 0;
        std::from_chars(s.data() + start, s.data() + i, v);
        return v;
    }
    std::string_view word()
    {
        std::size_t start = i;
        while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
            ++i;
        return s.substr(start, i - start);
    }
    std::optional<int> month()
    {
        std::string_view w = word();
        for (std::size_t m = 0; m < MONTHS.size(); ++m)
            if (w.size() == 3 && (w[0] | 0x20) == (MONTHS[m][0] | 0x20) && (w[1] | 0x20) == MONTHS[m][1] && (w[2] | 0x20) == MONTHS[m][2])
                return static_cast<int>(m) + 1;
        return std::nullopt;
    }
    bool clock(int& h, int& m, int& sec)
    {
        auto hh = number(2, 2);
        if (!hh || !literal(':'))
            return false;
        auto mm = number(2, 2);
        if (!mm || !literal(':'))
            return false;
        auto ss = number(2, 2);
        if (!ss)
            return false;
        h = *hh, m = *mm, sec = *ss;
        return true;
    }
};

std::optional<Time> make_time(int year, int month, int day, int h, int m, int s)
{
    using namespace std::chrono;
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    year_month_day date { std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                          std::chrono::day(static_cast<unsigned>(day)) };
    if (!date.ok())
        return std::nullopt;
    sys_seconds t = sys_days(date) + hours(h) + minutes(m) + seconds(s);
    return time_point_cast<microseconds>(t);
}

} // namespace

std::optional<Time> parse_http_date(std::string_view text)
{
    Cursor c { text };
    c.spaces();
    std::string_view day_name = c.word();
    if (day_name.empty())
        return std::nullopt;
    int h = 0, m = 0, s = 0;
    if (c.literal(',')) {
        c.spaces();
        // IMF-fixdate "06 Nov 1994 08:49:37 GMT" or RFC 850 "06-Nov-94 08:49:37 GMT".
        auto day = c.number(1, 2);
        if (!day)
            return std::nullopt;
        bool dashed = c.literal('-');
        if (!dashed)
            c.spaces();
        auto month = c.month();
        if (!month)
            return std::nullopt;
        if (dashed ? !c.literal('-') : (c.spaces(), false))
            return std::nullopt;
        auto year = c.number(2, 4);
        if (!year)
            return std::nullopt;
        if (dashed && *year < 100)
            *year += *year < 70 ? 2000 : 1900; // two-digit years of the obsolete form
        c.spaces();
        if (!c.clock(h, m, s))
            return std::nullopt;
        c.spaces();
        if (c.word() != "GMT")
            return std::nullopt;
        c.spaces();
        if (!c.done())
            return std::nullopt;
        return make_time(*year, *month, *day, h, m, s);
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    c.spaces();
    auto month = c.month();
    if (!month)
        return std::nullopt;
    c.spaces();
    auto day = c.number(1, 2);
    if (!day)
        return std::nullopt;
    c.spaces();
    if (!c.clock(h, m, s))
        return std::nullopt;
    c.spaces();
    auto year = c.number(4, 4);
    if (!year)
        return std::nullopt;
    c.spaces();
    if (!c.done())
        return std::nullopt;
    return make_time(*year, *month, *day, h, m, s);
}

std::string format_http_date(Time time)
{
    using namespace std::chrono;
    auto secs = floor<seconds>(time);
    auto days = floor<std::chrono::days>(secs);
    year_month_day date { days };
    hh_mm_ss clock { secs - days };
    auto weekday = ((days.time_since_epoch().count() % 7) + 7) % 7;
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", DAYS[static_cast<std::size_t>(weekday)],
                       static_cast<unsigned>(date.day()), MONTHS[static_cast<unsigned>(date.month()) - 1],
                       static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                       clock.seconds().count());
}

} // namespace zub_part_http
