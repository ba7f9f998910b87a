#include <zub_script_protocol/memory.hpp>

#include <zub_base/ascii.hpp>

namespace zub_script_protocol::memory {

namespace {

__extension__ using U128 = unsigned __int128;

std::optional<U128> multiplier(std::string_view unit)
{
    struct Unit {
        std::string_view name;
        std::uint64_t factor;
    };
    static constexpr Unit UNITS[] = {
        { "", 1 },
        { "b", 1 },
        { "k", 1000 },
        { "kb", 1000 },
        { "m", 1000000 },
        { "mb", 1000000 },
        { "g", 1000000000 },
        { "gb", 1000000000 },
        { "t", 1000000000000 },
        { "tb", 1000000000000 },
        { "kib", 1024 },
        { "mib", 1048576 },
        { "gib", 1073741824 },
        { "tib", 1099511627776 },
    };
    for (const Unit& u : UNITS)
        if (u.name == unit)
            return U128 { u.factor };
    return std::nullopt;
}

// The digits as a number, none on overflow of 128 bits.
std::optional<U128> digits_value(std::string_view digits)
{
    U128 value = 0;
    const U128 max = ~U128 { 0 };
    for (char c : digits) {
        auto d = static_cast<unsigned>(c - '0');
        if (value > (max - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

} // namespace

std::optional<std::uint64_t> parse(std::string_view text)
{
    text = zub_base::ascii::trim(text);
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
        ++end;
    std::string_view number = text.substr(0, end);
    auto factor = multiplier(zub_base::ascii::lower(zub_base::ascii::trim(text.substr(end))));
    if (!factor)
        return std::nullopt;

    std::string_view whole = number;
    std::string_view fraction;
    if (auto dot = number.find('.'); dot != std::string_view::npos) {
        whole = number.substr(0, dot);
        fraction = number.substr(dot + 1);
        if (fraction.empty() || fraction.find('.') != std::string_view::npos)
            return std::nullopt;
    }
    if (whole.empty())
        return std::nullopt;

    auto whole_value = digits_value(whole);
    auto fraction_value = digits_value(fraction);
    if (!whole_value || !fraction_value)
        return std::nullopt;
    const U128 max = ~U128 { 0 };
    U128 scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (scale > max / 10)
            return std::nullopt;
        scale *= 10;
    }
    // (whole × 10^f + fraction) × multiplier / 10^f, exactly.
    if (*whole_value > max / scale)
        return std::nullopt;
    U128 scaled = *whole_value * scale;
    if (scaled > max - *fraction_value)
        return std::nullopt;
    scaled += *fraction_value;
    if (scaled != 0 && *factor > max / scaled)
        return std::nullopt;
    U128 total = scaled * *factor;
    if (total % scale != 0)
        return std::nullopt;
    U128 bytes = total / scale;
    if (bytes > U128 { UINT64_MAX })
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

} // namespace zub_script_protocol::memory
