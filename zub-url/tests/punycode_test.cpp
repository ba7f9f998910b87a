#include "punycode.hpp"

#include <gtest/gtest.h>

namespace {

using zub_url::detail::punycode_decode;
using zub_url::detail::punycode_encode;

TEST(Punycode, KnownEncodings)
{
    struct Case {
        std::u32string text;
        std::string encoded;
    };
    const Case cases[] = {
        {U"bücher", "bcher-kva"},
        {U"ü", "tda"},
        {U"mañana", "maana-pta"},
        // Samples of RFC 3492, section 7.1: Arabic (Egyptian) and simplified Chinese.
        {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},
        {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
        {U"abc", "abc-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(punycode_encode(c.text), c.encoded) << c.encoded;
        EXPECT_EQ(punycode_decode(c.encoded), c.text) << c.encoded;
    }
    // Digits read in either case.
    EXPECT_EQ(punycode_decode("BCHER-KVA"), std::u32string(U"BüCHER"));
}

TEST(Punycode, MalformedInputIsRefused)
{
    // A bad digit, a delta past 32 bits, a non-ASCII basic part, a truncated delta.
    for (std::string_view bad : {"a-?", "99999999999", "\xC3\xA9-a", "a-9"})
        EXPECT_EQ(punycode_decode(bad), std::nullopt) << bad;
}

} // namespace
