#include <gtest/gtest.h>

#include <zub_spec/node.hpp>

using namespace zub_spec;

TEST(NodeId, PacksVersionAboveIndex)
{
    NodeId id = NodeId::from_parts(3, 7);
    EXPECT_EQ(id.value, 12884901895u);
    EXPECT_EQ(id.index(), 7u);
    EXPECT_EQ(id.version(), 3u);
    EXPECT_FALSE(id.is_none());
    EXPECT_EQ(debug_text(id), "NodeId(12884901895)");
}

TEST(NodeId, AllOnesMeansNoNode)
{
    EXPECT_TRUE(NodeId::none().is_none());
    EXPECT_TRUE((NodeId { 0xFFFF'FFFF'FFFF'FFFFu }).is_none());
    EXPECT_TRUE(NodeId {}.is_none());
    EXPECT_FALSE((NodeId { 0 }).is_none());
}

TEST(NodeId, MappingBackRestoresTheOddVersion)
{
    // The engine only hands out odd versions; a value with an even upper half maps to the next odd one.
    EXPECT_EQ((NodeId { (std::uint64_t { 4 } << 32) | 9 }).version(), 5u);
    EXPECT_EQ((NodeId { (std::uint64_t { 4 } << 32) | 9 }).raw_version(), 4u);
}

TEST(KeyEvent, TypedTextNamesTheKeyOnlyForOneCharacter)
{
    struct Case {
        const char* text;
        const char* key;
        const char* why;
    } cases[] = {
        { "a", "a", "one byte" },
        { "\xC3\xA9", "\xC3\xA9", "an accented letter is one character in two bytes" },
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "one character above U+FFFF" },
        { "ab", "", "two characters" },
        { "", "", "empty text" },
        { "\xC3", "", "a broken sequence is not a character" },
    };
    for (const auto& c : cases) {
        KeyEvent e = KeyEvent::typed_text(c.text, KeyEvent::SHIFT);
        EXPECT_EQ(e.key, c.key) << c.why;
        ASSERT_TRUE(e.text.has_value()) << c.why;
        EXPECT_EQ(*e.text, c.text) << c.why;
        EXPECT_EQ(e.modifiers, KeyEvent::SHIFT) << c.why;
    }
}

TEST(KeyEvent, TypedByKeepsKeyAndTextApart)
{
    KeyEvent e = KeyEvent::typed_by("a", "\xC3\xA5", KeyEvent::OPTION);
    EXPECT_EQ(e.key, "a");
    EXPECT_EQ(e.text, "\xC3\xA5");
    EXPECT_EQ(e.modifiers, KeyEvent::OPTION);
}

TEST(KeyEvent, DigitNames)
{
    EXPECT_EQ(KeyEvent::digit_name(U'7'), "7");
    EXPECT_EQ(KeyEvent::digit_name(U'0'), "0");
    EXPECT_EQ(KeyEvent::digit_name(U'9'), "9");
    EXPECT_FALSE(KeyEvent::digit_name(U'a'));
    EXPECT_FALSE(KeyEvent::digit_name(U'/')); // just below '0'
    EXPECT_FALSE(KeyEvent::digit_name(U':')); // just above '9'
    EXPECT_FALSE(KeyEvent::digit_name(U'\u0663')); // an Arabic-Indic digit is not a digit key
}

TEST(KeyEvent, AbsentAndEmptyTextDiffer)
{
    KeyEvent absent { "Enter", std::nullopt, 0 };
    KeyEvent empty { "Enter", std::string(), 0 };
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, (KeyEvent { "Enter", std::nullopt, 0 }));
    EXPECT_NE(absent, (KeyEvent { "Enter", std::nullopt, KeyEvent::CONTROL }));
}

TEST(Payloads, DebugTextsAndOrder)
{
    const char* gestures[] = { "Tap", "LongPress", "Drag", "Hover", "Pinch", "Rotate", "Pan" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(debug_text(static_cast<GestureKind>(i)), gestures[i]);
    EXPECT_EQ(debug_text(Lifecycle::WillLaunch), "WillLaunch");
    EXPECT_EQ(debug_text(Lifecycle::DidReceiveMemoryWarning), "DidReceiveMemoryWarning");
    EXPECT_EQ(debug_text(Lifecycle::DidExit), "DidExit");
    EXPECT_EQ(static_cast<int>(Lifecycle::DidExit), 8);
    EXPECT_EQ(static_cast<int>(EditOp::SelectAll), 3);
    EXPECT_EQ(static_cast<int>(Phase::Ended), 2);
}

TEST(Payloads, ToolbarValueComparesVariantThenPayload)
{
    ToolbarValue text { ToolbarValue::Text { "a" } };
    ToolbarValue submit { ToolbarValue::Submit { "a" } };
    EXPECT_NE(text, submit);
    EXPECT_EQ(text, (ToolbarValue { ToolbarValue::Text { "a" } }));
    EXPECT_EQ((ToolbarValue { ToolbarValue::Select { 2 } }).value.index(), 3u);
    EXPECT_NE((ToolbarValue { ToolbarValue::Toggle { true } }), (ToolbarValue { ToolbarValue::Toggle { false } }));
}
