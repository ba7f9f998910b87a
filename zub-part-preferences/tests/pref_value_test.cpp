#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <zub_part_preferences/pref_value.hpp>

using namespace zub_part_preferences;
using namespace zub_part_preferences::typed;

namespace {

template <class T>
struct DecodeCase {
    const char* text;
    std::optional<T> expected;
};

template <class T>
void check_decodes(std::initializer_list<DecodeCase<T>> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(PrefValue<T>::decode(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace

TEST(PrefValueText, Booleans)
{
    EXPECT_EQ(PrefValue<bool>::encode(true), "true");
    EXPECT_EQ(PrefValue<bool>::encode(false), "false");
    check_decodes<bool>({ { "true", true }, { "1", true }, { "false", false }, { "0", false },
                          { "yes", std::nullopt }, { "TRUE", std::nullopt }, { " true", std::nullopt },
                          { "true ", std::nullopt }, { "", std::nullopt }, { "01", std::nullopt } });
}

TEST(PrefValueText, SignedIntegers)
{
    check_decodes<std::int64_t>({
        { "5", 5 }, { "+5", 5 }, { "-5", -5 }, { "007", 7 }, { "-0", 0 },
        { "9223372036854775807", INT64_MAX }, { "-9223372036854775808", INT64_MIN },
        { "9223372036854775808", std::nullopt }, { "-9223372036854775809", std::nullopt },
        { " 5", std::nullopt }, { "5 ", std::nullopt }, { "5.0", std::nullopt }, { "", std::nullopt },
        { "+", std::nullopt }, { "-", std::nullopt }, { "+-5", std::nullopt }, { "--5", std::nullopt },
        { "++5", std::nullopt }, { "0x10", std::nullopt }, { "1e3", std::nullopt },
    });
    check_decodes<std::int32_t>({ { "2147483647", INT32_MAX }, { "-2147483648", INT32_MIN },
                                  { "2147483648", std::nullopt }, { "+12", 12 } });
    EXPECT_EQ(PrefValue<std::int64_t>::encode(-42), "-42");
    EXPECT_EQ(PrefValue<std::int64_t>::encode(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(PrefValue<std::int32_t>::encode(0), "0");
}

TEST(PrefValueText, UnsignedIntegers)
{
    check_decodes<std::uint32_t>({ { "4294967295", UINT32_MAX }, { "4294967296", std::nullopt }, { "+3", 3u },
                                   { "-0", std::nullopt }, { "-3", std::nullopt }, { "", std::nullopt } });
    check_decodes<std::uint64_t>({ { "18446744073709551615", UINT64_MAX }, { "18446744073709551616", std::nullopt },
                                   { "+0", 0u }, { "-1", std::nullopt } });
    EXPECT_EQ(PrefValue<std::uint64_t>::encode(UINT64_MAX), "18446744073709551615");
}

TEST(PrefValueText, FloatsEncodeShortestWithoutExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 0.1, "0.1" },
        { 100.0, "100" },
        { 1e21, "1000000000000000000000" },
        { -0.0, "-0" },
        { 0.0, "0" },
        { 1.5e-7, "0.00000015" },
        { 123.456, "123.456" },
        { std::numeric_limits<double>::infinity(), "inf" },
        { -std::numeric_limits<double>::infinity(), "-inf" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrefValue<double>::encode(c.value), c.text);

    // Every encoding reads back to the very same value.
    for (double value : { 0.1, 1.0 / 3, 2.2250738585072014e-308, 4.9e-324, 1.7976931348623157e308, -12345.678e-20 }) {
        auto back = PrefValue<double>::decode(PrefValue<double>::encode(value));
        ASSERT_TRUE(back) << value;
        EXPECT_EQ(*back, value);
    }
}

TEST(PrefValueText, FloatsDecodeTheUsualSyntax)
{
    const double inf = std::numeric_limits<double>::infinity();
    check_decodes<double>({
        { "0.1", 0.1 }, { "5", 5.0 }, { "+5", 5.0 }, { "-2.5", -2.5 }, { "5.", 5.0 }, { ".5", 0.5 },
        { "1e3", 1000.0 }, { "1E+3", 1000.0 }, { "2.5e-1", 0.25 }, { "-.5E1", -5.0 },
        { "inf", inf }, { "-Infinity", -inf }, { "+INF", inf }, { "1e400", inf }, { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "", std::nullopt }, { ".", std::nullopt }, { "e5", std::nullopt }, { "1e", std::nullopt },
        { "1e+", std::nullopt }, { " 1", std::nullopt }, { "1 ", std::nullopt }, { "0x1p3", std::nullopt },
        { "1,5", std::nullopt }, { "infinite", std::nullopt }, { "nan(1)", std::nullopt }, { "--1", std::nullopt },
        { "1.2.3", std::nullopt },
    });
    for (const char* text : { "nan", "NaN", "-nan", "NAN" }) {
        auto value = PrefValue<double>::decode(text);
        ASSERT_TRUE(value) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
    auto negative_zero = PrefValue<double>::decode("-0");
    ASSERT_TRUE(negative_zero);
    EXPECT_TRUE(std::signbit(*negative_zero));
}

TEST(PrefValueText, TextsAndAppearances)
{
    EXPECT_EQ(PrefValue<std::string>::decode(" any text "), " any text ");
    EXPECT_EQ(PrefValue<std::string>::encode(""), "");
    for (auto [value, text] : { std::pair { Appearance::Light, "light" }, std::pair { Appearance::Dark, "dark" },
                                std::pair { Appearance::System, "system" } }) {
        EXPECT_EQ(PrefValue<Appearance>::encode(value), text);
        EXPECT_EQ(PrefValue<Appearance>::decode(text), value);
    }
    check_decodes<Appearance>({ { "Dark", std::nullopt }, { "", std::nullopt }, { "light ", std::nullopt } });
}
