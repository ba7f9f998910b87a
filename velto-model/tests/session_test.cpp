#include <gtest/gtest.h>

#include <velto_model/tabs.hpp>

#include <limits>

using namespace velto_model;
using namespace velto_model::tabs;

namespace {

Session three_tabs()
{
    return Session { { { "https://a.test/", "A", 1 }, { "https://b.test/", "B", 2 }, { "https://c.test/", "C", 3 } },
                     1 };
}

} // namespace

TEST(SessionText, EncodesCompactlyWithKeysInOrder)
{
    EXPECT_EQ(Session {}.encode(), R"({"tabs":[],"selected":0})");
    EXPECT_EQ(Session {}.encode().size(), 24u);
    EXPECT_EQ(three_tabs().encode(),
              R"({"tabs":[{"url":"https://a.test/","title":"A","viewed":1},)"
              R"({"url":"https://b.test/","title":"B","viewed":2},)"
              R"({"url":"https://c.test/","title":"C","viewed":3}],"selected":1})");

    Session escaped { { { "https://q.test/", "say \"hi\"\\\n\x01 caf\xC3\xA9 \x7F", -5 } }, 0 };
    EXPECT_EQ(escaped.encode(),
              "{\"tabs\":[{\"url\":\"https://q.test/\",\"title\":\"say \\\"hi\\\"\\\\\\n\\u0001 caf\xC3\xA9 \x7F\","
              "\"viewed\":-5}],\"selected\":0}")
        << "quote, backslash and controls escaped; UTF-8 and DEL written as they are";
}

TEST(SessionText, RoundTrips)
{
    Session session = three_tabs();
    session.tabs[0].viewed = std::numeric_limits<std::int64_t>::min();
    session.tabs[2].viewed = std::numeric_limits<std::int64_t>::max();
    session.tabs[1].title = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(Session::decode(session.encode()), session);
}

TEST(SessionText, InvalidUtf8InATitleDoesNotLoseTheSession)
{
    Session session { { { "https://a.test/", "cut \xE6\x97", 1 } }, 0 };
    Session back = Session::decode(session.encode());
    ASSERT_EQ(back.tabs.size(), 1u);
    EXPECT_EQ(back.tabs[0].url, "https://a.test/");
    EXPECT_EQ(back.tabs[0].title, "cut \xEF\xBF\xBD");
}

TEST(SessionText, DecodesLenientForms)
{
    struct Case {
        const char* text;
        Session expected;
        const char* why;
    };
    const Case cases[] = {
        { R"({"tabs":[]})", {}, "selected defaults to 0" },
        { R"({"tabs":[{"url":"u"}]})", { { { "u", "", 0 } }, 0 }, "title and viewed default" },
        { R"({"tabs":[{"url":"u","title":"t","viewed":9}],"selected":0})", { { { "u", "t", 9 } }, 0 }, "full" },
        { R"({"selected":0,"tabs":[{"viewed":9,"url":"u"}]})", { { { "u", "", 9 } }, 0 }, "any key order" },
        { R"({"tabs":[{"url":"u","extra":{"deep":[1.5,null]}}],"more":true})", { { { "u", "", 0 } }, 0 },
          "unknown keys skipped whatever their value" },
        { R"([[["u","t",4],["v"]],1])", { { { "u", "t", 4 }, { "v", "", 0 } }, 1 }, "array-of-fields form" },
        { R"([[]])", {}, "array session with defaults" },
        { R"({"tabs":[["u","t"]]})", { { { "u", "t", 0 } }, 0 }, "array tab inside an object session" },
        { " \t\r\n{\"tabs\":[]} \n\t\r ", {}, "JSON white space around" },
        { R"({"tabs":[{"url":"a"},{"url":"b"},{"url":"c"}],"selected":7})",
          { { { "a", "", 0 }, { "b", "", 0 }, { "c", "", 0 } }, 2 }, "selected clamped to the last tab" },
        { R"({"tabs":[],"selected":5})", {}, "selected past an empty list" },
        { R"({"tabs":[{"url":"u","viewed":-9223372036854775808}]})",
          { { { "u", "", std::numeric_limits<std::int64_t>::min() } }, 0 }, "most negative time" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Session::decode(c.text), c.expected) << c.why << ": " << c.text;
}

TEST(SessionText, RefusesMalformedTextAsAWhole)
{
    const char* cases[] = {
        "",
        "null",
        "[]",
        "[1,2]",
        R"(["tabs"])",
        R"({"tabs":{}})",
        R"({"selected":0})",
        R"({"tabs":[]}x)",
        R"({"tabs":[]} {})",
        R"({"tabs":[{"title":"no url"}]})",
        R"({"tabs":[{"url":5}]})",
        R"({"tabs":[{"url":"u","title":null}]})",
        R"({"tabs":[{"url":"u","viewed":1.0}]})",
        R"({"tabs":[{"url":"u","viewed":1e3}]})",
        R"({"tabs":[{"url":"u","viewed":"1"}]})",
        R"({"tabs":[{"url":"u","viewed":9223372036854775808}]})",
        R"({"tabs":[],"selected":-1})",
        R"({"tabs":[],"selected":0.5})",
        R"({"tabs":[],"tabs":[]})",
        R"({"tabs":[{"url":"u","url":"v"}]})",
        R"({"tabs":[],"x":1,"x":2})",
        R"({"tabs":[{"url":"u","extra":{"k":1,"k":2}}]})",
        R"([[["u","t",1,"surplus"]]])",
        R"([[],0,"surplus"])",
        R"([[[]]])",
        "{\"tabs\":[{\"url\":\"\xFF\"}]}",
        R"({"tabs":[],})",
        "{\"tabs\":[]}\x0B",
    };
    for (const char* text : cases)
        EXPECT_EQ(Session::decode(text), Session {}) << text;
}

TEST(SessionExpire, KeepsSelectedUnviewedAndRecentTabs)
{
    const std::int64_t day = 86'400'000;
    const std::int64_t now = 100 * day;
    Session session { { { "a", "", now - 10 * day },
                        { "b", "", now - 10 * day },
                        { "c", "", now - 10 * day },
                        { "d", "", now - day },
                        { "e", "", 0 } },
                      3 };
    session.tabs[2].viewed = now - 7 * day; // exactly max_age: stays
    session.tabs[1].viewed = now - 7 * day - 1;
    session.expire(now, 7 * day);
    ASSERT_EQ(session.tabs.size(), 3u);
    EXPECT_EQ(session.tabs[0].url, "c");
    EXPECT_EQ(session.tabs[1].url, "d");
    EXPECT_EQ(session.tabs[2].url, "e") << "never viewed stays however old";
    EXPECT_EQ(session.selected, 1u);

    Session old_selected { { { "a", "", 1 }, { "b", "", 1 } }, 1 };
    old_selected.expire(now, day);
    EXPECT_EQ(old_selected.tabs.size(), 1u);
    EXPECT_EQ(old_selected.tabs[0].url, "b") << "the selected tab is never dropped";
    EXPECT_EQ(old_selected.selected, 0u);

    Session past_end { { { "a", "", now }, { "b", "", now } }, 9 };
    past_end.expire(now, day);
    EXPECT_EQ(past_end.tabs.size(), 2u);
    EXPECT_EQ(past_end.selected, 0u) << "a selection past the end becomes 0";

    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    Session extremes { { { "sel", "", 1 }, { "far-past", "", 1 }, { "future", "", max } }, 0 };
    extremes.expire(max, day);
    EXPECT_EQ(extremes.tabs.size(), 2u) << "max - 1 is old; the future tab's age is 0";
    Session wrapped { { { "sel", "", 1 }, { "x", "", 1 } }, 0 };
    wrapped.expire(min, day);
    EXPECT_EQ(wrapped.tabs.size(), 2u) << "min - 1 saturates to a negative age instead of wrapping to a huge one";
}

TEST(SessionCapture, LeavesOutPrivateTabs)
{
    const OpenTab tabs[] = {
        { "https://a.test/", "A", Privacy::Normal, 1 },
        { "https://p.test/", "P", Privacy::Private, 2 },
        { "https://b.test/", "B", Privacy::Normal, 3 },
        { "https://q.test/", "Q", Privacy::Private, 4 },
    };
    Session s = Session::capture(tabs, 2);
    ASSERT_EQ(s.tabs.size(), 2u);
    EXPECT_EQ(s.tabs[1], (SavedTab { "https://b.test/", "B", 3 }));
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(Session::capture(tabs, 1).selected, 0u) << "private selection falls back to the tab before it";
    EXPECT_EQ(Session::capture(tabs, 3).selected, 1u);
    EXPECT_EQ(Session::capture(tabs, std::nullopt).selected, 0u);
    EXPECT_EQ(Session::capture(tabs, 99).selected, 1u) << "clamped";

    const OpenTab private_first[] = { { "p", "", Privacy::Private, 0 }, { "a", "", Privacy::Normal, 0 } };
    EXPECT_EQ(Session::capture(private_first, 0).selected, 0u) << "no non-private tab at or before";

    const OpenTab only_private[] = { { "p", "", Privacy::Private, 0 } };
    EXPECT_EQ(Session::capture(only_private, 0), Session {});
}

// The session and the closed tabs are kept in the profile: a password typed
// into an address is not.
TEST(SessionCapture, KeepsNoPasswordOfAnAddress)
{
    const OpenTab tabs[] = { { "https://ada:s3cret@a.test/p", "A", Privacy::Normal, 1 } };
    Session s = Session::capture(tabs, 0);
    ASSERT_EQ(s.tabs.size(), 1u);
    EXPECT_EQ(s.tabs[0].url, "https://ada@a.test/p");
    EXPECT_EQ(s.encode().find("s3cret"), std::string::npos) << s.encode();

    ClosedTabs closed;
    ASSERT_TRUE(closed.push({ "https://ada:s3cret@a.test/p", "A", 0 }, Privacy::Normal));
    EXPECT_EQ(closed.entries().back().url, "https://ada@a.test/p");
}

TEST(ClosedTabList, RemembersTwentyFiveNewestFirst)
{
    ClosedTabs closed;
    EXPECT_FALSE(closed.push({ "https://p.test/", "P", 0 }, Privacy::Private));
    EXPECT_FALSE(closed.push({ "", "empty", 0 }, Privacy::Normal));
    EXPECT_FALSE(closed.push({ "about:blank", "", 0 }, Privacy::Normal));
    EXPECT_TRUE(closed.empty());

    for (std::size_t i = 0; i < 26; ++i)
        EXPECT_TRUE(closed.push({ "https://t.test/" + std::to_string(i), "", i }, Privacy::Normal));
    EXPECT_EQ(closed.size(), 25u);
    EXPECT_EQ(closed.entries().front().url, "https://t.test/1") << "the oldest went";

    EXPECT_EQ(closed.take(25), std::nullopt);
    EXPECT_EQ(closed.size(), 25u);
    auto newest = closed.take(0);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->url, "https://t.test/25");
    EXPECT_EQ(newest->index, 25u);
    auto third = closed.take(2);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->url, "https://t.test/22");
    EXPECT_EQ(closed.size(), 23u);
    EXPECT_EQ(closed.entries().back().url, "https://t.test/24");

    closed.clear();
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(closed.take(0), std::nullopt);
}
