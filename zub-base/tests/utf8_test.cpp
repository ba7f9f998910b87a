#include <string>

#include <gtest/gtest.h>

#include <zub_base/ascii.hpp>
#include <zub_base/utf8.hpp>

using namespace zub_base;

TEST(Utf8, ValidityFollowsWellFormedSequences)
{
    struct Case {
        const char* bytes;
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        { "", true, "empty" },
        { "plain ascii", true, "ascii" },
        { "\xC3\xA9t\xC3\xA9", true, "two-byte" },
        { "\xE2\x82\xAC", true, "euro sign" },
        { "\xF0\x9F\x98\x80", true, "four-byte emoji" },
        { "\xC0\xAF", false, "overlong slash" },
        { "\xE0\x80\xAF", false, "overlong three-byte" },
        { "\xED\xA0\x80", false, "surrogate" },
        { "\xF4\x90\x80\x80", false, "past U+10FFFF" },
        { "\xC3", false, "truncated" },
        { "\x80", false, "lone continuation" },
        { "\xFF", false, "invalid byte" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << c.why;
}

TEST(Utf8, MakeValidReplacesEachMaximalInvalidPrefix)
{
    EXPECT_EQ(utf8::make_valid("a\xC3" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8::make_valid("\xE2\x82"), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::make_valid("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8::make_valid("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
    // Valid runs on both sides of each replacement, and one at the very end, are all kept.
    EXPECT_EQ(utf8::make_valid("ab\xFF"
                               "cd\xE2\x82\xAC"
                               "ef\xE2\x82"
                               "gh"),
              "ab\xEF\xBF\xBD"
              "cd\xE2\x82\xAC"
              "ef\xEF\xBF\xBD"
              "gh");
    EXPECT_EQ(utf8::make_valid("\xC3\xA9\xC3"), "\xC3\xA9\xEF\xBF\xBD");
}

// ASCII is passed over a word at a time: a byte that is not ASCII is found
// wherever it falls in a word, at the end of the text or just past a word.
TEST(Utf8, NonAsciiIsFoundAtEveryOffset)
{
    const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        const std::string before = ascii.substr(0, at), after = ascii.substr(at);
        const std::string invalid = before + "\xFF" + after;
        EXPECT_FALSE(utf8::is_valid(invalid)) << "0xFF at " << at;
        EXPECT_EQ(utf8::make_valid(invalid), before + "\xEF\xBF\xBD" + after) << "0xFF at " << at;
        const std::string accented = before + "\xC3\xA9" + after;
        EXPECT_TRUE(utf8::is_valid(accented)) << "two-byte at " << at;
        EXPECT_EQ(utf8::make_valid(accented), accented) << "two-byte at " << at;
        const std::string truncated = before + "\xE2\x82";
        EXPECT_FALSE(utf8::is_valid(truncated)) << "truncated at " << at;
        EXPECT_EQ(utf8::make_valid(truncated), before + "\xEF\xBF\xBD") << "truncated at " << at;
    }
    EXPECT_TRUE(utf8::is_valid(ascii));
    EXPECT_EQ(utf8::make_valid(ascii), ascii);
}

TEST(Utf8, CountsBoundariesAndUtf16RoundTrip)
{
    std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8::code_point_count(text), 3u);
    EXPECT_EQ(utf8::utf16_length(text), 4u);
    EXPECT_TRUE(utf8::is_char_boundary(text, 1));
    EXPECT_FALSE(utf8::is_char_boundary(text, 2));
    EXPECT_TRUE(utf8::is_char_boundary(text, text.size()));
    EXPECT_FALSE(utf8::is_char_boundary(text, text.size() + 1));
    EXPECT_EQ(utf8::from_utf16(utf8::to_utf16(text)), text);
    EXPECT_EQ(utf8::from_utf16(u"\xD800x"), "\xEF\xBF\xBDx") << "unpaired surrogate";
    EXPECT_EQ(utf8::encode(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::encode(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(Ascii, CaseAndWhiteSpaceOverAsciiOnly)
{
    EXPECT_EQ(zub_base::ascii::trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(zub_base::ascii::trim("\xC2\xA0x"), "\xC2\xA0x") << "no-break space is not ASCII white space";
    EXPECT_EQ(zub_base::ascii::lower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
    EXPECT_EQ(zub_base::ascii::upper("md5-sess"), "MD5-SESS");
    EXPECT_TRUE(zub_base::ascii::equals_ignoring_case("Set-Cookie", "set-cookie"));
    EXPECT_FALSE(zub_base::ascii::equals_ignoring_case("Set-Cookie", "set-cookie2"));
    EXPECT_FALSE(zub_base::ascii::equals_ignoring_case("\xC3\x89", "\xC3\xA9"));
}

TEST(Ascii, MimeTypes)
{
    struct Case {
        std::string text;
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        { "image/svg+xml", true, "plus sign" },
        { "!#$&/^_.-+09AZaz", true, "every allowed character" },
        { "a/" + std::string(253, 'b'), true, "255 bytes" },
        { "a/" + std::string(254, 'b'), false, "256 bytes" },
        { "text", false, "no slash" },
        { "/plain", false, "slash first" },
        { "text/", false, "slash last" },
        { "a/b/c", false, "two slashes" },
        { "text/plain; charset=utf-8", false, "a parameter" },
        { "text/pl\xC3\xA4in", false, "non-ASCII" },
        { std::string("text/pl\0ain", 11), false, "a NUL inside" },
        { std::string("text/plain\0", 11), false, "a NUL at the end" },
        { "", false, "empty" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zub_base::ascii::is_mime_type(c.text), c.valid) << c.why;
}
