#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_fonts/fonts.hpp>

#include "font_builder.hpp"

using namespace font_builder;
using zub_fonts::FontNames;
using zub_fonts::parse_font_names;

namespace {

std::optional<FontNames> parse(const Bytes& bytes) { return parse_font_names(bytes); }

FontNames names(std::string family, std::optional<std::string> postscript = std::nullopt)
{
    return { std::move(family), std::move(postscript) };
}

Bytes with_byte(Bytes bytes, std::size_t index, std::uint8_t value)
{
    bytes.at(index) = value;
    return bytes;
}

} // namespace

TEST(FontNames, ChoosesNamesByPriorityAndId)
{
    struct Case {
        const char* why;
        std::vector<NameRecord> records;
        std::optional<FontNames> expected;
    };
    NameRecord unicode_platform { 0, 3, 0, 1, utf16be(u"Unicode Family") };
    NameRecord windows_other_encoding_mac { 1, 1, 0, 1, latin("Japanese Mac") };
    const Case cases[] = {
        { "Windows US English beats a Macintosh name in front of it",
          { mac(1, "Mac Family"), windows(1, u"Win Family") }, names("Win Family") },
        { "a Macintosh Roman name alone is used, each byte a code point",
          { mac(1, "Caf\xE9") }, names("Caf\u00E9") },
        { "the typographic family wins over the family",
          { windows(1, u"Inter Display"), windows(16, u"Inter") }, names("Inter") },
        { "the PostScript name is read from id 6",
          { windows(1, u"Inter"), windows(6, u"Inter-Regular") }, names("Inter", "Inter-Regular") },
        { "US English beats another Windows language, whatever the order",
          { windows(1, u"Französisch", 0x0407), windows(1, u"French") }, names("French") },
        { "another Windows language beats the Unicode platform",
          { unicode_platform, windows(1, u"Deutsch", 0x0407) }, names("Deutsch") },
        { "the Unicode platform beats Macintosh",
          { mac(1, "Mac"), unicode_platform }, names("Unicode Family") },
        { "among equal priorities the first record wins",
          { windows(1, u"First"), windows(1, u"Second") }, names("First") },
        { "a Macintosh encoding other than Roman is skipped",
          { windows_other_encoding_mac }, std::nullopt },
        { "blanks are trimmed and an empty result is skipped",
          { windows(1, u"   "), windows(1, u"  Trimmed\t") }, names("Trimmed") },
        { "an unpaired surrogate becomes U+FFFD",
          { windows(1, std::u16string(u"A") + char16_t(0xD800) + u"B") }, names("A\uFFFDB") },
        { "a surrogate pair decodes to one character",
          { windows(1, u"\U0001F600") }, names("\U0001F600") },
        { "a PostScript name without a family gives none",
          { windows(6, u"Only-PS") }, std::nullopt },
        { "names with other ids are ignored",
          { windows(2, u"Regular"), windows(1, u"Fam") }, names("Fam") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parse(font(name_table(c.records))), c.expected);
    }
}

TEST(FontNames, OddByteOfUtf16IsDropped)
{
    NameRecord record = windows(1, u"Ab");
    record.string.push_back(0x00);
    EXPECT_EQ(parse(font(name_table({ record }))), names("Ab"));
}

TEST(FontNames, AcceptsEveryFontVersionAndReadsCollectionsFirstFont)
{
    Bytes table = name_table({ windows(1, u"Sans") });
    for (std::uint32_t version : { 0x00010000u, 0x4F54544Fu /* OTTO */, 0x74727565u /* true */ })
        EXPECT_EQ(parse(font(table, version)), names("Sans")) << std::hex << version;
    EXPECT_EQ(parse(font(table, 0x00020000u)), std::nullopt);
    EXPECT_EQ(parse(font(table, 0x776F4646u /* wOFF */)), std::nullopt);

    Bytes ttc = collection(name_table({ windows(1, u"First Font") }), name_table({ windows(1, u"Second Font") }));
    EXPECT_EQ(parse(ttc), names("First Font"));
}

TEST(FontNames, MalformedDataGivesNoneOrSkipsTheRecord)
{
    // A record whose string lies outside the table is skipped; the next one is used.
    NameRecord outside = windows(1, u"Outside");
    outside.offset_override = 0x7000;
    EXPECT_EQ(parse(font(name_table({ outside, windows(1, u"Inside") }))), names("Inside"));

    Bytes good = font(name_table({ windows(1, u"Font") }));

    struct Case {
        const char* why;
        Bytes data;
    };
    Bytes no_name_table = with_byte(good, 12 + 16, 'x');                 // retag the name table
    Bytes truncated_records = with_byte(good, 12 + 2 * 16 + 4 + 3, 30);  // 30 name records claimed, one present
    Bytes name_past_data = with_byte(good, 12 + 16 + 12 + 2, 0x7F);      // the name table's length
    Bytes short_ttc = latin("ttcf");
    short_ttc.resize(15, 0);
    Bytes ttc_far_offset = latin("ttcf");
    put32(ttc_far_offset, 0x00010000);
    put32(ttc_far_offset, 1);
    put32(ttc_far_offset, 0x01000000);
    // More table records than the data holds, and no name table among the readable ones.
    Bytes many_tables = with_byte(with_byte(good, 4, 0x7F), 12 + 16, 'x');
    Bytes zero_records = font(name_table({}));
    Bytes tiny_table = font(Bytes { 0, 0, 0, 1 });
    const Case cases[] = {
        { "empty", {} },
        { "three bytes", { 0, 1, 0 } },
        { "no name table", no_name_table },
        { "truncated record list", truncated_records },
        { "name table past the data", name_past_data },
        { "collection shorter than 16 bytes", short_ttc },
        { "collection whose first font lies past the data", ttc_far_offset },
        { "table records running past the data", many_tables },
        { "name table without records", zero_records },
        { "name table shorter than 6 bytes", tiny_table },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parse(c.data), std::nullopt);
    }
}

TEST(FontIdent, MapsEveryCharacter)
{
    struct Case {
        const char* name;
        const char* ident;
    };
    const Case cases[] = {
        { "Inter Display", "inter_display" },
        { "3270 Condensed", "r3270_condensed" },
        { "Noto Sans JP", "noto_sans_jp" },
        { "", "r" },
        { "_x", "r_x" },
        { "Caf\u00E9-Bold", "caf__bold" }, // one "_" per character, not per byte
        { "abc123", "abc123" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zub_fonts::font_ident(c.name), c.ident) << c.name;
}
