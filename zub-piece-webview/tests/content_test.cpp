#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <zub_piece_webview/automation_port.hpp>
#include <zub_piece_webview/content.hpp>

#include "support.hpp"

using namespace webview_support;
using namespace zub_piece_webview::content;

TEST(ContentRuleList, StoreIdentifierAndSharedEquality)
{
    ContentRuleList a("a", "1", "[]");
    EXPECT_EQ(a.store_identifier(), "a@1");
    ContentRuleList copy = a;
    EXPECT_EQ(copy.rules, a.rules) << "copies share the rules text";
    EXPECT_EQ(copy, a);
    EXPECT_EQ(ContentRuleList("a", "1", "[]"), a) << "equal texts in two allocations";
    EXPECT_NE(ContentRuleList("a", "2", "[]"), a);
    EXPECT_NE(ContentRuleList("a", "1", "[{}]"), a);
}

TEST(ContentRuleList, RemoveStaleDeletesOnlyOtherVersionsOfTheSameList)
{
    struct FakeStore final : RuleStore {
        std::vector<std::string> held { "a@1", "a@2", "ab@1", "a@3", "b@1", "a" };
        std::vector<std::string> removed;
        void available_identifiers(zub_base::UniqueFunction<void(std::vector<std::string>)> done) override { done(held); }
        void remove(std::string_view id) override { removed.emplace_back(id); }
    };
    auto store = std::make_shared<FakeStore>();
    remove_stale(store, "a", ContentRuleList("a", "3", "[]").store_identifier());
    EXPECT_EQ(store->removed, (std::vector<std::string> { "a@1", "a@2" }));
}

TEST(ResourceKinds, WireNamesRoundTripAndUnknownNamesFail)
{
    for (const auto& [kind, name] : RESOURCE_KIND_NAMES) {
        EXPECT_EQ(resource_kind_name(kind), name);
        EXPECT_EQ(resource_kind_from_name(name), kind);
    }
    EXPECT_EQ(resource_kind_name(ResourceKind::WebSocket), "web-socket");
    EXPECT_EQ(resource_kind_name(ResourceKind::Unknown), "unknown");
    EXPECT_EQ(resource_kind_from_name("websocket"), std::nullopt);
    EXPECT_FALSE(read_blocked_load(R"({"url":"u","page_url":"p","kind":"css"})"));
}

TEST(ResourceKinds, FromExtensionAndInference)
{
    struct Case {
        std::string_view url;
        ResourceKind want;
    };
    Case from_extension[] = {
        { "https://a.b/js/app.MJS?x=1#f", ResourceKind::Script },
        { "https://a.b/", ResourceKind::Unknown },
        { "https://a.b", ResourceKind::Unknown },
        { "https://a.b/v1.2/file", ResourceKind::Unknown },
        { "https://a.b/file.", ResourceKind::Unknown },
        { "photo.jpeg", ResourceKind::Image },
        { "https://a.b/f.woff2", ResourceKind::Font },
        { "https://a.b/m.m3u8", ResourceKind::Media },
        { "https://a.b/x.htm", ResourceKind::Subdocument },
        { "https://a.b/d.xml", ResourceKind::Xhr },
        { "https://a.b/s.CSS", ResourceKind::Stylesheet },
    };
    for (const auto& c : from_extension)
        EXPECT_EQ(kind_from_extension(c.url), c.want) << c.url;

    EXPECT_EQ(infer_kind("https://a.b/x.png", std::string_view("Text/CSS, */*"), false), ResourceKind::Stylesheet);
    EXPECT_EQ(infer_kind("https://a.b/a.woff2", std::string_view("*/*"), false), ResourceKind::Font);
    EXPECT_EQ(infer_kind("https://a.b/api", std::string_view("application/json"), false), ResourceKind::Xhr);
    EXPECT_EQ(infer_kind("https://a.b/i.png", std::string_view("application/json"), false), ResourceKind::Image);
    EXPECT_EQ(infer_kind("https://a.b/x.js", std::nullopt, true), ResourceKind::Document);
    EXPECT_EQ(infer_kind("https://a.b/s", std::string_view("text/event-stream"), false), ResourceKind::Xhr);
    EXPECT_EQ(infer_kind("https://a.b/v", std::string_view(" video/mp4"), false), ResourceKind::Media);
    EXPECT_EQ(infer_kind("https://a.b/f", std::string_view("application/font-woff"), false), ResourceKind::Font);
    EXPECT_EQ(infer_kind("https://a.b/f", std::string_view("application/xhtml+xml"), false), ResourceKind::Subdocument);
}

namespace {

// Blocks addresses containing "ad", panics on "boom", records what it was asked.
class TestFilter final : public RequestFilter {
public:
    bool decide(const SubresourceRequest& request) const override
    {
        ++calls;
        last_top = request.top_url ? std::string(*request.top_url) : std::string("<none>");
        if (request.url.find("boom") != std::string_view::npos)
            throw std::runtime_error("filter broke");
        return request.url.find("ad") != std::string_view::npos;
    }
    mutable std::atomic<int> calls { 0 };
    mutable std::string last_top;
};

SubresourceRequest request(std::string_view url, ResourceKind kind = ResourceKind::Image, bool main_frame = false)
{
    SubresourceRequest r;
    r.url = url;
    r.kind = kind;
    r.main_frame = main_frame;
    return r;
}

} // namespace

TEST(RequestHooks, ExemptResourceAddressesSkipTheFilter)
{
    auto filter = std::make_shared<TestFilter>();
    auto exempt = RequestHooks::create(filter, nullptr, true);
    for (auto url : { "zub-resource://p1/ad.js", "https://zub-resource.invalid/ad.js", "http://p12.zub-resource.invalid/ad.js" })
        EXPECT_FALSE(exempt->decide(request(url))) << url;
    EXPECT_EQ(filter->calls, 0);
    for (auto url : { "http://p1a.zub-resource.invalid/ad.js", "http://p.zub-resource.invalid/ad.js",
                      "https://zub-resource.invalid.example/ad.js", "http://p12.zub-resource.invalid?ad=1" })
        EXPECT_TRUE(exempt->decide(request(url))) << url;
    EXPECT_EQ(filter->calls, 4);

    auto strict = RequestHooks::create(filter, nullptr, false);
    EXPECT_TRUE(strict->decide(request("zub-resource://p1/ad.js"))) << "without the flag every address is asked";
}

TEST(RequestHooks, TopAddressFollowsAllowedMainFrameDocuments)
{
    auto filter = std::make_shared<TestFilter>();
    auto sink = std::make_shared<BlockedSink>();
    auto hooks = RequestHooks::create(filter, sink, false);

    EXPECT_TRUE(hooks->decide(request("https://ads.example/x.png")));
    EXPECT_EQ(filter->last_top, "<none>");
    auto taken = sink->take_or_wait();
    ASSERT_EQ(taken.index(), 0u);
    EXPECT_EQ(std::get<0>(taken)[0].page_url, "https://ads.example/x.png") << "no page and no top: its own address";

    EXPECT_FALSE(hooks->decide(request("https://site.example/", ResourceKind::Document, true)));
    EXPECT_EQ(hooks->top_url(), "https://site.example/");
    EXPECT_TRUE(hooks->decide(request("https://ad.example/", ResourceKind::Document, true)));
    EXPECT_FALSE(hooks->decide(request("https://other.example/s.js", ResourceKind::Script, true)));
    EXPECT_EQ(hooks->top_url(), "https://site.example/") << "a blocked load or another kind changes nothing";

    EXPECT_TRUE(hooks->decide(request("https://cdn/ad.png")));
    EXPECT_EQ(filter->last_top, "https://site.example/");
    auto second = sink->take_or_wait();
    ASSERT_EQ(second.index(), 0u);
    EXPECT_EQ(std::get<0>(second).back().page_url, "https://site.example/");
    EXPECT_EQ(std::get<0>(second).back().kind, ResourceKind::Image);
}

TEST(RequestHooks, APanickingFilterAllowsAndSaysSo)
{
    LogCapture logs;
    auto hooks = RequestHooks::create(std::make_shared<TestFilter>(), nullptr, false);
    EXPECT_FALSE(hooks->decide(request("https://boom.example/ad.js")));
    EXPECT_TRUE(logs.contains("zub-piece-webview: a request filter panicked; allowing https://boom.example/ad.js"));
    EXPECT_TRUE(hooks->decide(request("https://ad.example/"))) << "still usable";
}

TEST(BlockedSink, KeepsTwoThousandAndCountsTheRest)
{
    LogCapture logs;
    zub_base::log::set_max_level(zub_base::log::LevelFilter::Debug);
    BlockedSink sink;
    std::vector<BlockedLoad> many(1999, BlockedLoad { "u", "p", ResourceKind::Image });
    sink.extend(many);
    sink.push({ "last", "p", ResourceKind::Script });
    sink.push({ "dropped", "p", ResourceKind::Script });
    EXPECT_EQ(sink.waiting(), 2000u);
    auto taken = sink.take_or_wait();
    ASSERT_EQ(taken.index(), 0u);
    EXPECT_EQ(std::get<0>(taken).size(), 2000u);
    EXPECT_EQ(std::get<0>(taken).back().url, "last");
    EXPECT_TRUE(logs.contains("zub-piece-webview: 1 blocked loads not reported (backlog full)"));
    EXPECT_EQ(sink.take_or_wait().index(), 1u) << "empty: a completion to wait on";
    zub_base::log::set_max_level(zub_base::log::LevelFilter::Info);
}

TEST(BlockedSink, DeliveryBatchesAtMostEveryHundredMilliseconds)
{
    on_fresh_thread([] {
        WebHarness h;
        auto sink = std::make_shared<BlockedSink>();
        auto batches = std::make_shared<std::vector<std::vector<std::string>>>();
        auto task = h.in_scope([&] {
            return deliver_blocked(sink, [batches](const std::vector<BlockedLoad>& loads) {
                std::vector<std::string> urls;
                for (const auto& l : loads)
                    urls.push_back(l.url);
                batches->push_back(urls);
            });
        });
        sink->push({ "a", "p", ResourceKind::Image });
        sink->push({ "b", "p", ResourceKind::Image });
        h.settle();
        EXPECT_EQ(h.fire_timers(), (std::vector<std::uint32_t> { 100 }));
        EXPECT_EQ(*batches, (std::vector<std::vector<std::string>> { { "a", "b" } }));
        sink->push({ "c", "p", ResourceKind::Image });
        h.settle();
        EXPECT_EQ(batches->size(), 1u) << "the pause after a batch";
        h.fire_timers();
        EXPECT_EQ(batches->size(), 2u);
        task.abort();
        sink->push({ "d", "p", ResourceKind::Image });
        h.settle();
        h.fire_timers();
        EXPECT_EQ(batches->size(), 2u) << "an aborted delivery hands nothing over";
        EXPECT_TRUE(task.is_finished());
    });
}

TEST(RuleGate, OnlyTheLatestNavigationRunsOnce)
{
    RuleGate gate;
    std::vector<std::string> ran;
    auto redirected = gate.redirect([&] { ran.push_back("now"); });
    ASSERT_TRUE(redirected) << "nothing held: run it yourself";
    (*redirected)();
    std::uint64_t first = gate.begin([&] { ran.push_back("A"); });
    EXPECT_FALSE(gate.redirect([&] { ran.push_back("B"); }));
    EXPECT_TRUE(gate.is_holding());
    std::uint64_t second = gate.begin();
    gate.finish(first);
    EXPECT_EQ(ran, (std::vector<std::string> { "now" })) << "an older compilation runs nothing";
    gate.finish(second);
    gate.finish(second);
    EXPECT_EQ(ran, (std::vector<std::string> { "now", "B" }));
    EXPECT_FALSE(gate.is_holding());
}

TEST(ContentRecords, JsonFormsAndReaders)
{
    BlockedLoad load { "https://x/a.js", "https://p/", ResourceKind::WebSocket };
    EXPECT_EQ(to_json(load), R"({"url":"https://x/a.js","page_url":"https://p/","kind":"web-socket"})");
    EXPECT_EQ(read_blocked_loads("[" + to_json(load) + "]"), (std::vector<BlockedLoad> { load }));
    EXPECT_FALSE(read_blocked_loads(to_json(load))) << "a single record is not a list";
    EXPECT_EQ(read_blocked_load(R"({"kind":"image","extra":1,"page_url":"p","url":"u"})"),
              (BlockedLoad { "u", "p", ResourceKind::Image }));
    EXPECT_EQ(to_json(ContentRulesError { "list", "bad rule" }), R"({"id":"list","message":"bad rule"})");
    EXPECT_EQ(read_content_rules_error(R"({"id":"l","message":"m"})"), (ContentRulesError { "l", "m" }));
    EXPECT_EQ(read_media_report(R"({"id":2,"origin":"o","camera":false,"microphone":true})"),
              (MediaReport { 2, { "o", false, true } }));
    EXPECT_FALSE(read_message_report(R"({"id":-1,"name":"n","payload":"","origin":"","main_frame":false})"));
    // Page-controlled reports are bounded in size and depth.
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_FALSE(read_blocked_loads(deep));
    std::string big = R"({"id":1,"name":"n","payload":")" + std::string(wv::MAX_REPORT_BYTES, 'x') + R"(","origin":"","main_frame":false})";
    EXPECT_FALSE(read_message_report(big));
}

namespace {

TEST(AutomationPort, EverySpellingOfTheLoopbackAtItsPortIsTheServer)
{
    struct Case {
        const char* scheme;
        const char* host;
        int port;
        std::uint16_t automation;
        bool reaches;
    };
    const Case cases[] = {
        { "http", "127.0.0.1", 8765, 8765, true },
        { "https", "localhost", 8765, 8765, true },
        { "ws", "LOCALHOST.", 8765, 8765, true },
        { "http", "api.localhost", 8765, 8765, true },
        { "http", "[::1]", 8765, 8765, true },
        { "http", "::1", 8765, 8765, true },
        { "http", "0.0.0.0", 8765, 8765, true },
        { "http", "::ffff:7f00:1", 8765, 8765, true },
        { "http", "127.0.0.1", -1, 80, true },
        { "wss", "127.0.0.1", -1, 443, true },
        { "http", "127.0.0.1", -1, 443, false },
        { "http", "127.0.0.1", 8766, 8765, false },
        { "http", "example.com", 8765, 8765, false },
        { "http", "notlocalhost", 8765, 8765, false },
        { "http", "localhost.example", 8765, 8765, false },
        { "http", "127.0.0.1", 8765, 0, false },
        { "file", "127.0.0.1", -1, 80, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zub_piece_webview::automation_port::reaches(c.scheme, c.host, c.port, c.automation), c.reaches)
            << c.scheme << "://" << c.host << ":" << c.port << " with the server at " << c.automation;
}

TEST(AutomationPort, TheRuleListBlocksEachSpellingAtThePortAndNamesThePortInItsVersion)
{
    const ContentRuleList list = automation_port_rules(8765);
    EXPECT_EQ(list.store_identifier(), "zub-automation-port@8765");
    const auto rules = nlohmann::json::parse(list.rules_text());
    ASSERT_EQ(rules.size(), 7u);
    for (const auto& rule : rules) {
        EXPECT_EQ(rule["action"]["type"], "block");
        EXPECT_TRUE(rule["trigger"]["url-filter"].get<std::string>().ends_with(":8765/")) << rule.dump();
    }
    // At a scheme's own port its addresses name none.
    EXPECT_EQ(nlohmann::json::parse(automation_port_rules(80).rules_text()).size(), 21u);
}

} // namespace
