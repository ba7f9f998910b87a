#pragma once

// The decimal form of a float with round-trip precision (0.1 is 0.1, not its
// binary expansion), rounded at decimal positions, half to even.

#include <cstddef>
#include <optional>
#include <string>

namespace zub_localization {

class ExactDecimal {
public:
    // None when the value is not finite.
    static std::optional<ExactDecimal> from_double(double value);

    bool is_zero() const { return m_digits.empty(); }
    // The power of ten of the most significant digit (0 for zero).
    long most_significant() const { return is_zero() ? 0 : m_point - 1; }
    std::size_t integer_digits() const { return m_point > 0 ? static_cast<std::size_t>(m_point) : 0; }
    std::size_t fraction_digits() const;

    // Moves the point: 2 multiplies by 100.
    void shift(long places);
    // Keeps `fraction` digits after the point (negative: rounds to tens, hundreds...).
    void round_fraction(long fraction);

    // ASCII digits with a "." and at least the given fraction and integer digits.
    std::string to_plain(std::size_t min_fraction, std::size_t min_integer = 1) const;

private:
    bool m_negative = false;
    std::string m_digits; // significant digits, no leading or trailing zeros; empty for zero
    long m_point = 0;     // value = 0.DIGITS x 10^point
};

} // namespace zub_localization
