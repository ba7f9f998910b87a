#include "exact_decimal.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zub_localization {

std::optional<ExactDecimal> ExactDecimal::from_double(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    ExactDecimal out;
    if (value == 0)
        return out;
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc())
        return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    if (text.front() == '-') {
        out.m_negative = true;
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.')
            out.m_digits.push_back(c);
    }
    long exponent = std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
    out.m_point = exponent + 1;
    while (!out.m_digits.empty() && out.m_digits.back() == '0')
        out.m_digits.pop_back();
    return out;
}

std::size_t ExactDecimal::fraction_digits() const
{
    long n = static_cast<long>(m_digits.size()) - m_point;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void ExactDecimal::shift(long places)
{
    if (!is_zero())
        m_point += places;
}

void ExactDecimal::round_fraction(long fraction)
{
    if (is_zero())
        return;
    long keep = m_point + fraction;
    long length = static_cast<long>(m_digits.size());
    if (keep >= length)
        return;
    if (keep < 0) {
        m_digits.clear();
        m_point = 0;
        m_negative = false;
        return;
    }
    char first_dropped = m_digits[static_cast<std::size_t>(keep)];
    bool more = length > keep + 1; // no trailing zeros: anything after is non-zero
    bool last_odd = keep > 0 && (m_digits[static_cast<std::size_t>(keep - 1)] - '0') % 2 == 1;
    bool up = first_dropped > '5' || (first_dropped == '5' && (more || last_odd));
    m_digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        long i = keep - 1;
        for (; i >= 0; --i) {
            auto& d = m_digits[static_cast<std::size_t>(i)];
            if (d == '9') {
                d = '0';
                continue;
            }
            ++d;
            break;
        }
        if (i < 0) {
            m_digits.insert(m_digits.begin(), '1');
            ++m_point;
        }
    }
    while (!m_digits.empty() && m_digits.back() == '0')
        m_digits.pop_back();
    if (m_digits.empty()) {
        m_point = 0;
        m_negative = false;
    }
}

std::string ExactDecimal::to_plain(std::size_t min_fraction, std::size_t min_integer) const
{
    std::string out;
    if (m_negative && !is_zero())
        out.push_back('-');
    std::size_t integer = integer_digits();
    std::size_t shown_integer = std::max<std::size_t>(integer, 1);
    if (min_integer > shown_integer)
        out.append(min_integer - shown_integer, '0');
    if (integer == 0) {
        out.push_back('0');
    } else {
        for (std::size_t i = 0; i < integer; ++i)
            out.push_back(i < m_digits.size() ? m_digits[i] : '0');
    }
    std::size_t fraction = std::max(fraction_digits(), min_fraction);
    if (fraction > 0) {
        out.push_back('.');
        for (std::size_t j = 0; j < fraction; ++j) {
            long index = m_point + static_cast<long>(j);
            bool inside = index >= 0 && index < static_cast<long>(m_digits.size());
            out.push_back(inside ? m_digits[static_cast<std::size_t>(index)] : '0');
        }
    }
    return out;
}

} // namespace zub_localization
