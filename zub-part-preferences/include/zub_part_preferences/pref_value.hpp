#pragma once

// How a preference value is kept as text. `encode` gives the stored text;
// `decode` answers none for a text that is not a value of the type, and the
// preference then falls back to its default.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zub_part_preferences/appearance.hpp>

namespace zub_part_preferences::typed {

template <class T>
struct PrefValue;

template <class T>
concept PrefValueType = std::equality_comparable<T> && std::copyable<T> && requires(const T& value, std::string_view text) {
    { PrefValue<T>::encode(value) } -> std::same_as<std::string>;
    { PrefValue<T>::decode(text) } -> std::same_as<std::optional<T>>;
};

// "true"/"false"; reads "true", "1", "false", "0" exactly.
template <>
struct PrefValue<bool> {
    static std::string encode(const bool& value);
    static std::optional<bool> decode(std::string_view text);
};

// Decimal digits, "-" before a negative value; reads an optional single
// sign ("+" only for the unsigned types) and one or more digits in range.
template <>
struct PrefValue<std::int64_t> {
    static std::string encode(const std::int64_t& value);
    static std::optional<std::int64_t> decode(std::string_view text);
};
template <>
struct PrefValue<std::int32_t> {
    static std::string encode(const std::int32_t& value);
    static std::optional<std::int32_t> decode(std::string_view text);
};
template <>
struct PrefValue<std::uint32_t> {
    static std::string encode(const std::uint32_t& value);
    static std::optional<std::uint32_t> decode(std::string_view text);
};
template <>
struct PrefValue<std::uint64_t> {
    static std::string encode(const std::uint64_t& value);
    static std::optional<std::uint64_t> decode(std::string_view text);
};

// The shortest text that reads back to the same value, never with an
// exponent ("0.1", "100", "-0", "NaN", "inf", "-inf"); reads the usual
// decimal syntax with an optional exponent, and inf, infinity and nan in any case.
template <>
struct PrefValue<double> {
    static std::string encode(const double& value);
    static std::optional<double> decode(std::string_view text);
};

// The text itself; never fails.
template <>
struct PrefValue<std::string> {
    static std::string encode(const std::string& value);
    static std::optional<std::string> decode(std::string_view text);
};

// "light", "dark", "system", exactly.
template <>
struct PrefValue<Appearance> {
    static std::string encode(const Appearance& value);
    static std::optional<Appearance> decode(std::string_view text);
};

} // namespace zub_part_preferences::typed
