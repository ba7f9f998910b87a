#include "punycode.hpp"

#include <cstdint>
#include <limits>

namespace zub_url::detail {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TMIN = 1;
constexpr std::uint32_t TMAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 128;
constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first)
{
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
        delta /= BASE - TMIN;
        k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias)
{
    if (k <= bias)
        return TMIN;
    if (k >= bias + TMAX)
        return TMAX;
    return k - bias;
}

char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> digit_value(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 26);
    return std::nullopt;
}

} // namespace

std::optional<std::string> punycode_encode(std::u32string_view label)
{
    std::string out;
    for (char32_t c : label)
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
    const auto basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0)
        out.push_back('-');
    std::uint32_t n = INITIAL_N;
    std::uint32_t delta = 0;
    std::uint32_t bias = INITIAL_BIAS;
    while (handled < label.size()) {
        std::uint32_t m = MAX;
        for (char32_t c : label)
            if (c >= n && c < m)
                m = c;
        if ((m - n) > (MAX - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = BASE;; k += BASE) {
                std::uint32_t t = threshold(k, bias);
                if (q < t)
                    break;
                out.push_back(digit_char(t + (q - t) % (BASE - t)));
                q = (q - t) / (BASE - t);
            }
            out.push_back(digit_char(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded)
{
    std::u32string out;
    std::size_t pos = 0;
    auto dash = encoded.rfind('-');
    if (dash != std::string_view::npos) {
        for (char c : encoded.substr(0, dash)) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
            out.push_back(static_cast<char32_t>(c));
        }
        pos = dash + 1;
    }
    std::uint32_t n = INITIAL_N;
    std::uint32_t i = 0;
    std::uint32_t bias = INITIAL_BIAS;
    while (pos < encoded.size()) {
        std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = BASE;; k += BASE) {
            if (pos >= encoded.size())
                return std::nullopt;
            auto d = digit_value(encoded[pos++]);
            if (!d || *d > (MAX - i) / w)
                return std::nullopt;
            i += *d * w;
            std::uint32_t t = threshold(k, bias);
            if (*d < t)
                break;
            if (w > MAX / (BASE - t))
                return std::nullopt;
            w *= BASE - t;
        }
        auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > MAX - n)
            return std::nullopt;
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

} // namespace zub_url::detail
