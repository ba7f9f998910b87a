#include <gtest/gtest.h>

#include <zub_piece_webview/events.hpp>

#include "support.hpp"

using namespace webview_support;
using wv::PageState;
using wv::ScrollState;

namespace {
std::string join(std::initializer_list<std::string_view> parts)
{
    std::string out;
    bool first = true;
    for (auto p : parts) {
        if (!first)
            out += '\x1F';
        out += p;
        first = false;
    }
    return out;
}
} // namespace

TEST(RendererEvents, NamesAndCodesOfEveryBuilder)
{
    struct Case {
        zub_spec::Event event;
        std::string_view name;
        double code;
    };
    wv::content::ScriptMessage message { "a", "p", "https://x", true };
    Case cases[] = {
        { wv::page_state_event(PageState {}), "webview:state", -5 },
        { wv::new_tab_event("https://a/", true), "webview:new-tab", -4 },
        { wv::blocked_event({}), "webview:blocked", -7 },
        { wv::script_message_event(3, message), "webview:message", -8 },
        { wv::content_rules_error_event("list", "bad"), "webview:rules", -9 },
        { wv::media_event(4, { "https://x", true, false }), "webview:media", -10 },
    };
    for (const auto& c : cases) {
        const auto* custom = c.event.get_if<zub_spec::events::Custom>();
        ASSERT_NE(custom, nullptr) << c.name;
        EXPECT_EQ(custom->name, c.name);
        EXPECT_EQ(custom->number, c.code) << c.name;
    }
    EXPECT_EQ(wv::CODE_URL, 0);
    EXPECT_EQ(wv::CODE_LINK, -1);
    EXPECT_EQ(wv::CODE_PROMPT, -11);
    EXPECT_EQ(wv::CODE_NOTICE, -12);
    auto msg = payload_of(wv::script_message_event(3, message));
    EXPECT_EQ(msg, R"({"id":3,"name":"a","payload":"p","origin":"https://x","main_frame":true})");
    auto media = payload_of(wv::media_event(4, { "https://x", true, false }));
    EXPECT_EQ(media, R"({"id":4,"origin":"https://x","camera":true,"microphone":false})");
}

TEST(PageStateRecord, EncodesFlagsProgressAddressAndTitle)
{
    struct Case {
        double progress;
        std::string_view want;
    };
    for (auto c : { Case { 1.7, "1.00" }, Case { -0.2, "0.00" }, Case { 0.125, "0.12" }, Case { 0.5, "0.50" },
                    Case { 0.375, "0.38" }, Case { std::nan(""), "0.00" } }) {
        PageState s { "https://a/", "T\x1Fx", c.progress, true, false, true };
        EXPECT_EQ(wv::encode_page_state(s), join({ "1010", c.want, "https://a/", "T\x1Fx" })) << c.progress;
    }
}

TEST(PageStateRecord, DecodesAndRefusesMalformedRecords)
{
    auto state = wv::decode_page_state(join({ "1010", "0.5", "https://a/", "Title" }));
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, (PageState { "https://a/", "Title", 0.5, true, false, true }));
    auto trusted = wv::decode_page_state(join({ "0001", "1", "https://a/", "T" }));
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->trusted);
    EXPECT_EQ(wv::decode_page_state(wv::encode_page_state(*trusted)), trusted) << "the flag survives the record";

    EXPECT_EQ(wv::decode_page_state(join({ "0000", "0.125", "u", "t" }))->progress, 0.13) << "halves away from zero";
    EXPECT_EQ(wv::decode_page_state(join({ "0000", " 2 ", "u", "t" }))->progress, 1.0) << "limited, trimmed";
    auto no_title = wv::decode_page_state(join({ "0100", "0.3", "https://b/" }));
    ASSERT_TRUE(no_title);
    EXPECT_EQ(no_title->url, "https://b/");
    EXPECT_EQ(no_title->title, "");
    EXPECT_TRUE(no_title->can_go_back);
    EXPECT_EQ(wv::decode_page_state(join({ "1x1x", "0", "u",
                                           "a\x1F"
                                           "b" }))
                  ->title,
              "a\x1F"
              "b");
    EXPECT_FALSE(wv::decode_page_state(join({ "1x1x", "0", "u" }))->can_go_back) << "any other byte is false";
    EXPECT_FALSE(wv::decode_page_state(join({ "1x1x", "0", "u" }))->trusted);

    for (auto bad : { join({ "101", "0.5", "u", "t" }), join({ "10110", "0.5", "u", "t" }),
                      join({ "1010", "abc", "u", "t" }), join({ "1010", "inf", "u", "t" }),
                      join({ "1010", "NaN", "u", "t" }), join({ "1010", "0.5" }), std::string("1010"), std::string() })
        EXPECT_FALSE(wv::decode_page_state(bad)) << bad;
}

TEST(ScrollStateRecord, NeedsThreeFiniteNumbersAndAFlag)
{
    auto s = wv::decode_scroll_state(join({ "1.5", "2", "3", "1" }));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (ScrollState { 1.5, 2, 3, true }));
    EXPECT_TRUE(wv::decode_scroll_state(join({ "1", "2", "3", "0", "ignored" })));
    EXPECT_FALSE(wv::decode_scroll_state(join({ "1.5", "2", "3" })));
    EXPECT_FALSE(wv::decode_scroll_state(join({ "1.5", "2", "3", "yes" })));
    EXPECT_FALSE(wv::decode_scroll_state(join({ "1.5", "inf", "3", "1" })));
    EXPECT_EQ(wv::decode_scroll_state(wv::encode_scroll_state({ 0.25, 10, 5, false })), (ScrollState { 0.25, 10, 5, false }));
}

TEST(NewTabRequest, JsonObjectAndArrayForms)
{
    EXPECT_EQ((wv::NewTabRequest { "https://a/\"", true }).to_json(), R"({"url":"https://a/\"","background":true})");
    EXPECT_EQ(wv::NewTabRequest::parse(R"({"background":false,"url":"u","x":1})"), (wv::NewTabRequest { "u", false }));
    EXPECT_EQ(wv::NewTabRequest::parse(R"(["u",true])"), (wv::NewTabRequest { "u", true }));
    for (auto bad : { R"({"url":"u"})", R"({"background":true})", R"(["u"])", R"(["u",1])", R"({"url":1,"background":true})",
                      "nope" })
        EXPECT_FALSE(wv::NewTabRequest::parse(bad)) << bad;
}

TEST(NavigationState, RoundTripsAndNamesItselfInErrors)
{
    wv::NavigationState s { "https://a/", "A", true, false, true };
    EXPECT_EQ(s.to_json(), R"({"can_go_back":true,"can_go_forward":false,"loading":true,"title":"A","url":"https://a/"})");
    auto back = wv::NavigationState::parse(s.to_json());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    auto missing = wv::NavigationState::parse(R"({"url":"u"})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("struct NavigationState"), std::string::npos);
    EXPECT_FALSE(wv::NavigationState::parse("[]"));
}

TEST(JsStringLiteral, EscapesWhatWouldEndOrBreakTheLiteral)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    Case cases[] = {
        { "plain", R"("plain")" },
        { "a\"b", R"("a\"b")" },
        { "a\\b", R"("a\\b")" },
        { "\t\n\r", R"("\t\n\r")" },
        { std::string_view("\x01\x1F", 2), R"("\u0001\u001f")" },
        { std::string_view("\0", 1), R"("\u0000")" },
        { "\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")" },
        { "'\x7F\xC3\xA9\xE2\x80\xA7", "\"'\x7F\xC3\xA9\xE2\x80\xA7\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(wv::js_string_literal(c.in), c.out) << c.out;
}

TEST(LatestSink, ReportsWithinOneDeliveryCollapseIntoTheLast)
{
    on_fresh_thread([] {
        WebHarness h;
        auto state = zub_reactive::Signal<PageState>::create(PageState {}); // outlives the view scope
        auto writes = std::make_shared<int>(0);
        auto sink = h.in_scope([&] {
            auto binding = zub_reactive::AnyBinding<PageState>::create(state);
            zub_reactive::watch([state] { return state.get(); }, [writes](const PageState&, const PageState&) { ++*writes; });
            return wv::LatestSink<PageState>::create(binding);
        });
        for (double p : { 0.1, 0.2, 0.3 })
            sink->report(PageState { "u", "t", p, true, false, false });
        h.settle();
        EXPECT_EQ(*writes, 0) << "nothing before 16 ms";
        EXPECT_EQ(h.fire_timers(), (std::vector<std::uint32_t> { 16 }));
        EXPECT_EQ(*writes, 1);
        EXPECT_EQ(state.get_untracked().progress, 0.3);

        sink->report(state.get_untracked());
        h.fire_timers();
        EXPECT_EQ(*writes, 1) << "a report equal to the binding's value writes nothing";

        sink->report(PageState { "u", "t", 0.4, true, false, false });
        h.scope.dispose();
        h.fire_timers();
        EXPECT_EQ(state.get_untracked().progress, 0.3) << "no write after the scope is gone";
    });
}

// A load may start and end between two deliveries (a reload of a page served
// at once): its start and its end are each written, in order, or the view's
// owner never learns that the load it asked for has ended.
TEST(LatestSink, ALoadThatStartsAndEndsWithinOneDeliveryIsWrittenAsBoth)
{
    struct Case {
        bool before; // loading, as the binding holds it
        std::vector<bool> reported; // loading, as the engine reports it, all at once
        std::vector<bool> written; // loading, as the watcher sees it
    };
    const Case cases[] = {
        { false, { true, true, false }, { true, false } },
        { false, { true, false, true, false }, { true, false, true, false } },
        { true, { false, true }, { false, true } },
        { false, { true, true, true }, { true } },
        { false, { false }, {} },
    };
    for (const Case& c : cases) {
        on_fresh_thread([&] {
            WebHarness h;
            // The finished page: reports of a later load end where this one stands.
            const PageState at_rest { "u", "t", 1.0, c.before, false, false };
            auto state = zub_reactive::Signal<PageState>::create(at_rest);
            auto seen = std::make_shared<std::vector<bool>>();
            auto sink = h.in_scope([&] {
                auto binding = zub_reactive::AnyBinding<PageState>::create(state);
                zub_reactive::watch([state] { return state.get(); },
                                    [seen](const PageState& now, const PageState&) { seen->push_back(now.loading); });
                return wv::LatestSink<PageState>::create(binding);
            });
            for (std::size_t i = 0; i < c.reported.size(); ++i)
                sink->report(PageState { "u", "t", c.reported[i] ? 0.1 * static_cast<double>(i + 1) : 1.0,
                                         c.reported[i], false, false });
            for (int i = 0; i < 8; ++i)
                h.fire_timers();
            EXPECT_EQ(*seen, c.written) << "from " << c.before << ", " << c.reported.size() << " reports";
        });
    }
}
