#include <zub_base/parse.hpp>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

using namespace zub_base::parse;

namespace {

std::optional<std::string> text_of(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

TEST(Parse, HexDigits)
{
    const struct {
        char c;
        std::optional<std::uint8_t> value;
    } cases[] = { { '0', 0 }, { '9', 9 }, { 'a', 10 }, { 'f', 15 }, { 'A', 10 }, { 'F', 15 },
                  { 'g', std::nullopt }, { 'G', std::nullopt }, { '/', std::nullopt }, { ':', std::nullopt },
                  { '@', std::nullopt }, { '`', std::nullopt }, { ' ', std::nullopt }, { '\0', std::nullopt } };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_digit(c.c), c.value) << c.c;
        EXPECT_EQ(is_hex_digit(c.c), c.value.has_value()) << c.c;
    }
}

TEST(Parse, DecimalIntegers)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> signed64;
        std::optional<std::uint64_t> unsigned64;
        std::optional<std::uint8_t> byte;
    } cases[] = {
        { "0", 0, 0u, 0 },
        { "42", 42, 42u, 42 },
        { "+42", 42, 42u, 42 },
        { "007", 7, 7u, 7 },
        { "-42", -42, std::nullopt, std::nullopt },
        { "-0", 0, std::nullopt, std::nullopt },
        { "255", 255, 255u, 255 },
        { "256", 256, 256u, std::nullopt },
        { "9223372036854775807", INT64_MAX, 9223372036854775807u, std::nullopt },
        { "9223372036854775808", std::nullopt, 9223372036854775808u, std::nullopt },
        { "-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt },
        { "-9223372036854775809", std::nullopt, std::nullopt, std::nullopt },
        { "18446744073709551615", std::nullopt, UINT64_MAX, std::nullopt },
        { "18446744073709551616", std::nullopt, std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt, std::nullopt },
        { "+", std::nullopt, std::nullopt, std::nullopt },
        { "-", std::nullopt, std::nullopt, std::nullopt },
        { "+-1", std::nullopt, std::nullopt, std::nullopt },
        { "-+1", std::nullopt, std::nullopt, std::nullopt },
        { "++1", std::nullopt, std::nullopt, std::nullopt },
        { "--1", std::nullopt, std::nullopt, std::nullopt },
        { " 1", std::nullopt, std::nullopt, std::nullopt },
        { "1 ", std::nullopt, std::nullopt, std::nullopt },
        { "12a", std::nullopt, std::nullopt, std::nullopt },
        { "0x10", std::nullopt, std::nullopt, std::nullopt },
        { "1.5", std::nullopt, std::nullopt, std::nullopt },
        { "1e3", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimal<std::int64_t>(c.text), c.signed64) << c.text;
        EXPECT_EQ(decimal<std::uint64_t>(c.text), c.unsigned64) << c.text;
        EXPECT_EQ(decimal<std::uint8_t>(c.text), c.byte) << c.text;
    }
}

TEST(Parse, HexadecimalIntegers)
{
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        { "0", 0u },
        { "ff", 255u },
        { "FF", 255u },
        { "+1a", 26u },
        { "ffffffffffffffff", UINT64_MAX },
        { "10000000000000000", std::nullopt },
        { "0x10", std::nullopt },
        { "-1", std::nullopt },
        { "+-1", std::nullopt },
        { "g", std::nullopt },
        { "", std::nullopt },
        { "1 ", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexadecimal<std::uint64_t>(c.text), c.value) << c.text;
}

TEST(Parse, Ports)
{
    const struct {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        { "8123", 8123 },          { "+8123", 8123 },         { "0", 0 },
        { "65535", 65535 },        { "+65535", 65535 },       { "00080", 80 },
        { "65536", std::nullopt }, { "99999", std::nullopt }, { "000080", std::nullopt },
        { "8123 ", std::nullopt }, { " 8123", std::nullopt }, { "-1", std::nullopt },
        { "-0", std::nullopt },    { "", std::nullopt },      { "+", std::nullopt },
        { "-", std::nullopt },     { "80a", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(port(c.text), c.port) << c.text;
}

TEST(Parse, Base64InBothForms)
{
    const struct {
        const char* text;
        std::optional<std::string> standard;
        std::optional<std::string> lenient;
    } cases[] = {
        { "", "", "" },
        { "aGVsbG8=", "hello", "hello" },
        { "aGVs\r\nbG8 =", "hello", "hello" },
        { "aGVs\tbG8=", "hello", std::nullopt },
        { "+/+/", "\xfb\xff\xbf", "\xfb\xff\xbf" },
        { "-_-_", std::nullopt, "\xfb\xff\xbf" },
        { "QQ==QQ==", "A", std::string("A\x04\x10", 3) },
        { "aGVsbG8", "hello", "hello" },
        { "aGV*bG8=", std::nullopt, std::nullopt },
        { "QUI", "AB", "AB" },
        { "Q", "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(base64(c.text, Base64::Standard)), c.standard) << c.text;
        EXPECT_EQ(text_of(base64(c.text, Base64::Lenient)), c.lenient) << c.text;
    }
}

} // namespace
