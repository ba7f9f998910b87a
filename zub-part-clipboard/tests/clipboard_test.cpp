#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_part_clipboard/clipboard.hpp>
#include <zub_part_clipboard/content.hpp>

#include "fixture.hpp"

using namespace zub_part_clipboard;

using PlainText = ClipboardTest;

TEST_F(PlainText, SetThenGetRoundTrips)
{
    EXPECT_FALSE(has_text());
    EXPECT_EQ(get_text(), std::nullopt);

    for (const std::string& text : std::vector<std::string> { "https://example.org/a?b=c", "", "Gr\u00FC\u00DFe \U0001F600", std::string("nul\0inside", 10) }) {
        ASSERT_TRUE(set_text(text));
        EXPECT_TRUE(has_text()) << text;
        EXPECT_EQ(get_text(), text);
    }
}

TEST_F(PlainText, SetTextReplacesOtherKinds)
{
    board->set_data("public.png", bytes_of("png"));
    ASSERT_TRUE(set_text("only text"));
    EXPECT_EQ(board->data("public.png"), std::nullopt);
    auto stored = board->data(STRING_TYPE);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string((**stored).begin(), (**stored).end()), "only text");
}

TEST_F(PlainText, BytesThatAreNotTextAreNeitherReadNorWritten)
{
    board->set_data(STRING_TYPE, bytes_of("\xFF\xFE"));
    EXPECT_FALSE(has_text());
    EXPECT_EQ(get_text(), std::nullopt);

    ASSERT_TRUE(set_text("kept"));
    EXPECT_FALSE(set_text("\xC3"));
    EXPECT_EQ(get_text(), "kept");
}

TEST_F(PlainText, TextWrittenAsContentReadsAsText)
{
    auto written = content::write({ { content::Representation("text/plain", Bytes { 'h', 'i' }) } }).get();
    ASSERT_TRUE(written.is_ok());
    EXPECT_EQ(get_text(), "hi");
}
