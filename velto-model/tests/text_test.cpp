#include <gtest/gtest.h>

#include "text.hpp"

#include <zub_base/utf8.hpp>

#include <random>

using namespace velto_model;

TEST(TextHelpers, TrimsUnicodeWhiteSpaceOnly)
{
    struct Case {
        const char* in;
        const char* out;
        const char* why;
    };
    const Case cases[] = {
        { "", "", "empty" },
        { " \t\n\v\f\r", "", "ASCII white space" },
        { "\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x", "NEL, NBSP, ogham space" },
        { "\xE2\x80\x80\xE2\x80\x8A" "a b\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "a b",
          "U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000" },
        { "\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B", "zero width space is not white space" },
        { "\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "byte order mark is not white space" },
        { " \xFF ", "\xFF", "an invalid byte is kept" },
        { " \xC2", "\xC2", "a cut sequence at the end is kept" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::trim(c.in), c.out) << c.why;
    EXPECT_TRUE(text::has_white_space("a\xE3\x80\x80" "b"));
    EXPECT_FALSE(text::has_white_space("a\xE2\x80\x8B" "b"));
}

// Lowering character by character must give what lowering the whole text
// in context gives, for every character it takes on, alone and among others;
// and it must hand over the texts it cannot lower so.
TEST(TextHelpers, LoweringByCharacterAgreesWithLoweringInContext)
{
    std::size_t differing = 0;
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string one = zub_base::utf8::encode(cp);
        std::string fast;
        if (!text::detail::append_lower_by_code_point(one, fast)) {
            EXPECT_TRUE(fast.empty()) << std::hex << static_cast<std::uint32_t>(cp);
            continue;
        }
        std::string full;
        text::detail::append_lower_in_context(one, full);
        if (fast != full && ++differing <= 5)
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
    EXPECT_EQ(differing, 0u);

    struct Case {
        const char* text;
        bool by_character;
        const char* why;
    };
    const Case cases[] = {
        { "\xC3\x89"
          "cole Fran\xC3\x87"
          "AISE \xE2\x80\x94 Caf\xC3\xA9",
          true, "Latin letters with ASCII around" },
        { "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", true, "Cyrillic" },
        { "\xF0\x90\x90\x80 Deseret", true, "a character outside the first plane" },
        { "\xCE\x9F\xCE\xA3\xCE\x9F\xCE\xA3", false, "capital sigma lowers by its place in the word" },
        { "\xC4\xB0stanbul", false, "capital I with dot lowers to two characters" },
        { "caf\xC3"
          " au lait",
          false, "a cut sequence" },
        { "\xFF\xFE", false, "bytes that are never UTF-8" },
    };
    for (const Case& c : cases) {
        std::string fast = "kept ";
        EXPECT_EQ(text::detail::append_lower_by_code_point(c.text, fast), c.by_character) << c.why;
        std::string full = "kept ";
        text::detail::append_lower_in_context(c.text, full);
        if (c.by_character)
            EXPECT_EQ(fast, full) << c.why;
        else
            EXPECT_EQ(fast, "kept ") << c.why << ": what it began is taken back";
        EXPECT_EQ(text::lower(c.text), full.substr(5)) << c.why;
    }
}

TEST(TextHelpers, CaseMappings)
{
    EXPECT_EQ(text::lower("MiXeD ascii"), "mixed ascii");
    // Every ASCII byte at every position of the eight-byte steps and the tail.
    std::string all;
    for (int c = 1; c < 0x80; ++c)
        all.push_back(static_cast<char>(c));
    for (std::size_t shift = 0; shift < 9; ++shift) {
        std::string input = std::string(shift, 'Q') + all;
        std::string expected;
        for (char c : input)
            expected.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        EXPECT_EQ(text::lower(input), expected) << shift;
    }
    EXPECT_EQ(text::lower("ABCDEFGH\xC3\x89"), "abcdefgh\xC3\xA9") << "non-ASCII after a full step";
    EXPECT_EQ(text::lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(text::lower("\xC4\xB0"), "i\xCC\x87") << "dotted capital I lower-cases to two characters";
    EXPECT_EQ(text::upper("\xC3\x9F"), "SS") << "sharp s upper-cases to two letters";
    EXPECT_EQ(text::lower_mapping(0x130), u"i\u0307");
    EXPECT_EQ(text::lower_mapping('Q'), u"q");
    EXPECT_TRUE(text::ascii_iequal("WWW.Test", "www.test"));
    EXPECT_FALSE(text::ascii_iequal("\xC3\x89", "\xC3\xA9")) << "only ASCII letters fold";
    EXPECT_TRUE(text::is_alphanumeric(U'\u00E9'));
    EXPECT_TRUE(text::is_alphanumeric(U'\u2167')) << "Roman numeral eight, Nl";
    EXPECT_TRUE(text::is_alphanumeric(U'\u00B2')) << "superscript two, No";
    EXPECT_FALSE(text::is_alphanumeric(U'-'));
}

TEST(TextHelpers, FoldedSearchAgreesWithLowerCasedCopies)
{
    // Lengths around the eight- and sixteen-byte steps, letters in both cases,
    // bytes that differ from a letter only in its case bit, and matches at
    // every position, including the overlapping last step. Words longer than
    // half the text leave bytes that no block of start positions reads.
    std::mt19937 random(3);
    const char alphabet[] = "abAB.-@`[{";
    const std::size_t letters = sizeof alphabet - 1;
    const std::size_t word_sizes[] = { 6, 20, 48 };
    for (int round = 0; round < 12000; ++round) {
        std::string text(random() % 80, ' ');
        for (char& c : text)
            c = alphabet[random() % letters];
        std::string word(1 + random() % word_sizes[round % 3], ' ');
        for (char& c : word)
            c = text::ascii_lower(alphabet[random() % letters]);
        // A long word is rarely found by chance: take some from the text.
        if (round % 4 == 0 && !text.empty()) {
            std::size_t from = random() % text.size();
            word = text::ascii_lower(text.substr(from, 1 + random() % (text.size() - from)));
        }
        std::string lower = text::lower(text);
        bool found = lower.find(word) != std::string::npos;
        EXPECT_EQ(text::ascii_folded_contains(text, word), found) << text << " / " << word;
        EXPECT_EQ(text::ascii_folded_starts_with(text, word), lower.starts_with(word)) << text << " / " << word;
        EXPECT_EQ(text::folded_search(text, word), found ? text::Folded::Found : text::Folded::Absent)
            << text << " / " << word;
        // One character beyond ASCII anywhere: the search cannot rule the word out.
        for (std::size_t at = 0; !found && at <= text.size(); ++at) {
            std::string other = text;
            other.insert(at, "\xE2\x84\xAA");
            EXPECT_EQ(text::folded_search(other, word), text::ascii_folded_contains(other, word)
                          ? text::Folded::Found : text::Folded::NotAscii)
                << other << " / " << word;
        }
    }
    EXPECT_TRUE(text::ascii_folded_contains("anything", ""));
    EXPECT_FALSE(text::ascii_folded_contains("ab", "abc"));
    EXPECT_FALSE(text::ascii_folded_contains("[\\]^_`@", "{|}"))
        << "the bytes next to the letters are not letters";
    EXPECT_FALSE(text::ascii_folded_contains("WIKI", "wik\xC3\xA9"));

    for (const char* ascii : { "", "a", "abcdefg", "abcdefgh", "abcdefghijklmnopq" })
        EXPECT_TRUE(text::is_ascii(ascii)) << ascii;
    for (const char* other : { "\xC3\xA9", "abcdefg\x80", "abcdefgh\xFF", "\x80" "bcdefghijklmnopq", "abcdefghijklmnop\xE2\x84\xAA" })
        EXPECT_FALSE(text::is_ascii(other)) << other;
}
