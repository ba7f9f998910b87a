#include <zub_base/parse.hpp>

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
