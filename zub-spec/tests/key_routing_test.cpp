#include <gtest/gtest.h>

#include <zub_spec/key_routing.hpp>

using namespace zub_spec;
using namespace zub_spec::keys;

TEST(KeyRouting, PlainViewsReportArrowsAndBareDigits)
{
    struct Case {
        const char* key;
        std::uint8_t modifiers;
        std::optional<KeyEvent> want;
        const char* why;
    } cases[] = {
        { "ArrowUp", 0, KeyEvent { "ArrowUp", std::nullopt, 0 }, "an arrow" },
        { "ArrowLeft", KeyEvent::COMMAND | KeyEvent::SHIFT,
          KeyEvent { "ArrowLeft", std::nullopt, KeyEvent::COMMAND | KeyEvent::SHIFT }, "arrows whatever is held" },
        { "7", 0, KeyEvent { "7", std::nullopt, 0 }, "a digit" },
        { "7", KeyEvent::SHIFT, KeyEvent { "7", std::nullopt, KeyEvent::SHIFT }, "Shift does not block digits" },
        { "7", KeyEvent::CONTROL, std::nullopt, "Control blocks digits" },
        { "7", KeyEvent::OPTION, std::nullopt, "so does Option" },
        { "7", KeyEvent::COMMAND, std::nullopt, "and Command" },
        { "a", 0, std::nullopt, "letters pass on" },
        { "Enter", 0, std::nullopt, "named keys other than arrows pass on" },
        { "12", 0, std::nullopt, "not one character" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_view_key(c.key, c.modifiers), c.want) << c.why;
}

TEST(KeyRouting, Printable)
{
    EXPECT_TRUE(all_printable("abc"));
    EXPECT_TRUE(all_printable("\xC3\xA9"));
    EXPECT_FALSE(all_printable(""));
    EXPECT_FALSE(all_printable("a\x1B"));
    EXPECT_FALSE(all_printable("\x7F"));
    EXPECT_FALSE(all_printable("\xC2\x85")); // U+0085
    EXPECT_FALSE(all_printable("\xEF\x9C\x80")); // U+F700, a function key
    EXPECT_FALSE(all_printable("\xEF\xA3\xBF\xEF\xA4\x80")); // U+F8FF then U+F900
    EXPECT_TRUE(is_printable(0xF900));
    EXPECT_TRUE(is_printable(0xA0));
    EXPECT_FALSE(all_printable("\xC3")) << "a broken sequence";
}

TEST(KeyRouting, NamedKeys)
{
    EXPECT_TRUE(is_named_key("PageDown"));
    EXPECT_TRUE(is_named_key("F12"));
    EXPECT_FALSE(is_named_key("F13"));
    EXPECT_FALSE(is_named_key("enter"));
    EXPECT_EQ(std::size(NAMED_KEYS), 26u);
}

TEST(KeyRouting, InsertedText)
{
    InterpretedKey option_a { "a", KeyEvent::OPTION };
    EXPECT_EQ(inserted_text(option_a, "\xC3\xA5"), (KeyEvent { "a", "\xC3\xA5", KeyEvent::OPTION }))
        << "one character named after the interpreted key";
    EXPECT_EQ(inserted_text(option_a, "ab"), (KeyEvent { "", "ab", KeyEvent::OPTION }))
        << "several characters: typed text with the key's modifiers";
    EXPECT_EQ(inserted_text(std::nullopt, "x"), (KeyEvent { "x", "x", 0 })) << "no key being interpreted";
    EXPECT_EQ(inserted_text(std::nullopt, "\xE6\x97\xA5\xE6\x9C\xAC"), (KeyEvent { "", "\xE6\x97\xA5\xE6\x9C\xAC", 0 }))
        << "input-method text";
}
