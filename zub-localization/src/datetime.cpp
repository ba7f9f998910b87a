// Dates and times: DATETIME inside messages and the date helper, both in
// the Gregorian calendar in UTC.

#include <zub_localization/datetime.hpp>

#include <cmath>
#include <map>

#include <fmt/format.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <zub_base/saturate.hpp>

#include "number_format.hpp"
#include "tls.hpp"

namespace zub_localization {

namespace intl {

namespace {

// Far outside this the locale services have no calendar; such dates print as ISO text.
constexpr std::int64_t MAX_YEAR = 1'000'000;

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z)
{
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return { y + (m <= 2 ? 1 : 0), m, d };
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool is_valid(const Date& date)
{
    static constexpr unsigned lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (date.year > MAX_YEAR || date.year < -MAX_YEAR || date.month < 1 || date.month > 12)
        return false;
    unsigned length = lengths[date.month - 1] + (date.month == 2 && is_leap(date.year) ? 1 : 0);
    return date.day >= 1 && date.day <= length;
}

bool two_digits(std::string_view s, unsigned& out)
{
    if (s.size() != 2 || !std::isdigit(static_cast<unsigned char>(s[0])) || !std::isdigit(static_cast<unsigned char>(s[1])))
        return false;
    out = static_cast<unsigned>((s[0] - '0') * 10 + (s[1] - '0'));
    return true;
}

std::string iso_date(const Date& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

double udate_of(const Date& date, const Time& time)
{
    double days = static_cast<double>(days_from_civil(date.year, date.month, date.day));
    return (days * 86400.0 + time.hour * 3600.0 + time.minute * 60.0 + time.second) * 1000.0;
}

std::unique_ptr<icu::DateFormat> make_date_format(std::string_view tag, const char* skeleton)
{
    auto locale = icu_locale(tag);
    if (!locale)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    locale->setKeywordValue("calendar", "gregorian", status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton), *locale, status));
    if (U_FAILURE(status) || !format)
        return nullptr;
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    return format;
}

std::string render(icu::DateFormat& format, const Date& date, const Time& time)
{
    icu::UnicodeString text;
    format.format(udate_of(date, time), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Per bundle: one formatter per pair of styles, or none when it cannot be made.
struct MemoDateTimeFormatter {
    explicit MemoDateTimeFormatter(const zub_fluent::LanguageIdentifier& language) : tag(language.to_string()) {}
    std::string tag;
    std::map<std::pair<Style, Style>, std::unique_ptr<icu::DateFormat>> formatters;

    icu::DateFormat* get(Style date_style, Style time_style)
    {
        auto key = std::make_pair(date_style, time_style);
        auto it = formatters.find(key);
        if (it != formatters.end())
            return it->second.get();
        std::string skeleton;
        switch (date_style) {
        case Style::Long: skeleton = "yMMMMd"; break;
        case Style::Medium: skeleton = "yMMMd"; break;
        case Style::Short: skeleton = "yMd"; break;
        case Style::None: break;
        }
        switch (time_style) {
        case Style::Long:
        case Style::Medium: skeleton += "jms"; break;
        case Style::Short: skeleton += "jm"; break;
        case Style::None: break;
        }
        std::unique_ptr<icu::DateFormat> made = skeleton.empty() ? nullptr : make_date_format(tag, skeleton.c_str());
        return formatters.emplace(key, std::move(made)).first->second.get();
    }
};

std::optional<Style> style_option(const zub_fluent::FluentArgs& named, std::string_view name)
{
    const zub_fluent::FluentValue* value = named.get(name);
    const std::string* text = value ? value->string() : nullptr;
    if (!text)
        return std::nullopt;
    if (*text == "full" || *text == "long")
        return Style::Long;
    if (*text == "medium")
        return Style::Medium;
    if (*text == "short")
        return Style::Short;
    if (*text == "none")
        return Style::None;
    return std::nullopt;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::pair<Date, Time> from_epoch_seconds(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Civil civil = civil_from_days(days);
    Date date { zub_base::saturating_cast<std::int32_t>(civil.year), static_cast<std::uint8_t>(civil.month), static_cast<std::uint8_t>(civil.day) };
    Time time { static_cast<std::uint8_t>(rest / 3600), static_cast<std::uint8_t>((rest / 60) % 60), static_cast<std::uint8_t>(rest % 60) };
    return { date, time };
}

std::optional<Date> parse_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i : { 0, 1, 2, 3 }) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    }
    unsigned month = 0;
    unsigned day = 0;
    if (!two_digits(text.substr(5, 2), month) || !two_digits(text.substr(8, 2), day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    return Date { year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day) };
}

std::optional<Time> parse_time(std::string_view text)
{
    unsigned parts[3] = { 0, 0, 0 };
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        std::string_view part = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (count == 3 || !two_digits(part, parts[count]))
            return std::nullopt;
        ++count;
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return Time { static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]), static_cast<std::uint8_t>(parts[2]) };
}

std::string FluentDateTime::iso() const
{
    std::string out;
    if (m_date)
        out = iso_date(*m_date);
    if (m_time) {
        if (!out.empty())
            out.push_back(' ');
        out += fmt::format("{:02}:{:02}", m_time->hour, m_time->minute);
        if (m_time->second != 0)
            out += fmt::format(":{:02}", m_time->second);
    }
    return out;
}

std::string FluentDateTime::format(zub_fluent::Memoizer& memoizer) const
{
    return memoizer.with<MemoDateTimeFormatter>([&](MemoDateTimeFormatter& memo) {
        icu::DateFormat* formatter = memo.get(m_date_style, m_time_style);
        Date date = m_date.value_or(Date {});
        if (!formatter || !is_valid(date))
            return iso();
        return render(*formatter, date, m_time.value_or(Time {}));
    });
}

std::string FluentDateTime::debug() const
{
    auto style = [](Style s) { return s == Style::Long ? "Long" : s == Style::Medium ? "Medium" : s == Style::Short ? "Short" : "None"; };
    return fmt::format("FluentDateTime {{ date: {}, time: {}, date_style: {}, time_style: {} }}", m_date ? iso_date(*m_date) : "None",
                       m_time ? fmt::format("{:02}:{:02}:{:02}", m_time->hour, m_time->minute, m_time->second) : "None",
                       style(m_date_style), style(m_time_style));
}

bool FluentDateTime::equals(const zub_fluent::FluentCustom& other) const
{
    const auto* o = dynamic_cast<const FluentDateTime*>(&other);
    return o && o->m_date == m_date && o->m_time == m_time && o->m_date_style == m_date_style && o->m_time_style == m_time_style;
}

zub_fluent::FluentValue datetime_function(std::span<const zub_fluent::FluentValue> positional, const zub_fluent::FluentArgs& named)
{
    if (positional.empty())
        return zub_fluent::FluentValue::error();
    const zub_fluent::FluentValue& argument = positional[0];
    std::optional<Date> date;
    std::optional<Time> time;
    if (const auto* number = argument.number()) {
        if (!std::isfinite(number->value))
            return argument;
        auto [d, t] = from_epoch_seconds(zub_base::saturating_cast<std::int64_t>(std::trunc(number->value)));
        date = d;
        time = t;
    } else if (const auto* text = argument.string()) {
        std::string_view s = trim(*text);
        std::size_t split = s.find_first_of("T ");
        if (split != std::string_view::npos) {
            date = parse_date(s.substr(0, split));
            time = parse_time(s.substr(split + 1));
            if (!date || !time)
                return argument;
        } else if (s.find('-') != std::string_view::npos) {
            date = parse_date(s);
            if (!date)
                return argument;
        } else {
            time = parse_time(s);
            if (!time)
                return argument;
        }
    } else {
        return argument;
    }
    auto given_date = style_option(named, "dateStyle");
    auto given_time = style_option(named, "timeStyle");
    Style date_style = !date ? Style::None : given_date.value_or(Style::Medium);
    Style time_style = !time ? Style::None : given_time.value_or(Style::Short);
    return zub_fluent::FluentValue(std::make_shared<FluentDateTime>(date, time, date_style, time_style));
}

} // namespace intl

namespace datetime {

namespace {

const char* skeleton_of(DateFields fields)
{
    switch (fields) {
    case DateFields::Year: return "y";
    case DateFields::YearMonth: return "yMMM";
    case DateFields::Month: return "MMM";
    case DateFields::MonthDay: return "MMMd";
    case DateFields::YearMonthDay: return "yMMMd";
    case DateFields::HourMinute: return "jm";
    case DateFields::HourMinuteSecond: return "jms";
    }
    return "yMMMd";
}

std::string iso_of(DateFields fields, const intl::Date& d, const intl::Time& t)
{
    switch (fields) {
    case DateFields::Year: return fmt::format("{:04}", d.year);
    case DateFields::YearMonth: return fmt::format("{:04}-{:02}", d.year, d.month);
    case DateFields::Month: return fmt::format("{:02}", d.month);
    case DateFields::MonthDay: return fmt::format("{:02}-{:02}", d.month, d.day);
    case DateFields::YearMonthDay: return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    case DateFields::HourMinute: return fmt::format("{:02}:{:02}", t.hour, t.minute);
    case DateFields::HourMinuteSecond: return fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
    }
    return {};
}

} // namespace

std::string format_date_in(std::string_view locale, DateFields fields, double seconds)
{
    if (!std::isfinite(seconds))
        return std::isnan(seconds) ? "NaN" : seconds < 0 ? "-inf" : "inf";
    auto [date, time] = intl::from_epoch_seconds(zub_base::saturating_cast<std::int64_t>(std::floor(seconds)));
    if (!intl::is_valid(date))
        return iso_of(fields, date, time);
    auto& cache = tls().date_formatters;
    auto key = std::make_pair(std::string(locale), fields);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(std::move(key), intl::make_date_format(locale, skeleton_of(fields))).first;
    if (!it->second)
        return iso_of(fields, date, time);
    return intl::render(*it->second, date, time);
}

std::string format_date(DateFields fields, double seconds)
{
    return format_date_in(locale().get(), fields, seconds);
}

} // namespace datetime

} // namespace zub_localization
