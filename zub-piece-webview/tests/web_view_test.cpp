#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_piece_webview/web_view.hpp>

#include "support.hpp"

using namespace webview_support;
using wv::LinkAction;
using wv::WebPatch;
using wv::WebView;

namespace {

zub_reactive::AnyBinding<std::string> address(std::string url)
{
    return zub_reactive::AnyBinding<std::string>::create(zub_reactive::Signal<std::string>::create(std::move(url)));
}

template <class T>
std::vector<T> patches_of(WebHarness& h, RNode node)
{
    std::vector<T> out;
    for (const auto& p : h.patches(node))
        if (const auto* t = std::get_if<T>(&p.value))
            out.push_back(*t);
    return out;
}

} // namespace

TEST(WebSettings, ClampZoom)
{
    struct Case {
        double in, out;
    };
    for (auto c : { Case { 0, 1 }, Case { -1, 1 }, Case { std::numeric_limits<double>::infinity(), 1 },
                    Case { std::nan(""), 1 }, Case { 0.1, 0.25 }, Case { 7, 5 }, Case { 1.5, 1.5 }, Case { 0.25, 0.25 } })
        EXPECT_EQ(wv::WebSettings::clamp_zoom(c.in), c.out) << c.in;
}

TEST(WebView, PropsFromTheBuilder)
{
    on_fresh_thread([] {
        WebHarness h;
        RNode node = h.build(h.in_scope([] {
            return WebView(address("https://a.example/"))
                .zoom(9.0)
                .javascript(false)
                .on_script_message("b", [](const wv::content::ScriptMessage&) { return std::optional<std::string>(); })
                .on_script_message("a", [](const wv::content::ScriptMessage&) { return std::optional<std::string>(); })
                .on_new_tab({ "Open in New Tab", "Open in Background" }, [](const wv::NewTabRequest&) {})
                .on_auth([](wv::browsing::AuthRequest, wv::browsing::AuthResponder) {})
                .transparent(true);
        }));
        const wv::WebProps& p = h.props(node);
        EXPECT_EQ(p.url, "https://a.example/");
        EXPECT_EQ(p.zoom, 5.0);
        EXPECT_FALSE(p.javascript);
        EXPECT_FALSE(p.desktop_mode);
        EXPECT_EQ(p.content.handler_names, (std::vector<std::string> { "b", "a" }));
        ASSERT_TRUE(p.link_labels);
        EXPECT_EQ(p.link_labels->background_tab, "Open in Background");
        EXPECT_TRUE(p.sign_in);
        EXPECT_FALSE(p.downloads);
        EXPECT_TRUE(p.transparent);
        EXPECT_EQ(p.store_key, 0u);
        EXPECT_FALSE(p.content.hooks) << "no request filter";
        EXPECT_TRUE(h.patches(node).empty());
    });
}

TEST(WebView, ZoomPatchesOnlyWhenTheClampedValueChanges)
{
    on_fresh_thread([] {
        WebHarness h;
        auto zoom = zub_reactive::Signal<double>::create(1.0);
        RNode node = h.build(h.in_scope([&] { return WebView(address("about:blank")).zoom(wv::Reactive<double>::computed([zoom] { return zoom.get(); })); }));
        std::vector<double> sent;
        for (double z : { 0.0, 2.0, 2.0, -1.0, 0.1, 7.0, std::nan("") }) {
            zoom.set(z);
            h.settle();
        }
        for (const auto& p : patches_of<WebPatch::SetZoom>(h, node))
            sent.push_back(p.zoom);
        EXPECT_EQ(sent, (std::vector<double> { 2.0, 1.0, 0.25, 5.0, 1.0 })) << "0 and the seed 1.0 are the same; 2 twice is one patch";
    });
}

TEST(WebView, CommandTriggersSendOnlyWhenNotified)
{
    on_fresh_thread([] {
        WebHarness h;
        auto url = h.in_scope([] { return zub_reactive::Signal<std::string>::create("https://a/"); });
        auto load = h.in_scope([] { return zub_reactive::Trigger::create(); });
        auto back = h.in_scope([] { return zub_reactive::Trigger::create(); });
        auto from_origin = h.in_scope([] { return zub_reactive::Trigger::create(); });
        RNode node = h.build(h.in_scope([&] {
            return WebView(zub_reactive::AnyBinding<std::string>::create(url))
                .load_trigger(load)
                .back_trigger(back)
                .reload_from_origin_trigger(from_origin);
        }));
        h.settle();
        EXPECT_TRUE(h.patches(node).empty()) << "building sends nothing";
        url.set("https://b/");
        load.notify();
        h.settle();
        back.notify();
        h.settle();
        from_origin.notify();
        h.settle();
        EXPECT_EQ(h.patch_kinds(node), (std::vector<std::string> { "Navigate", "GoBack", "ReloadFromOrigin" }));
        EXPECT_EQ(patches_of<WebPatch::Navigate>(h, node)[0].url, "https://b/");
    });
}

// A load asked for before the view exists is the view's first load, made as
// it is built and not asked of it again: an application loads one way.
TEST(WebView, ALoadAskedBeforeTheViewIsBuiltIsItsFirstLoad)
{
    on_fresh_thread([] {
        WebHarness h;
        auto url = h.in_scope([] { return zub_reactive::Signal<std::string>::create("https://a/"); });
        auto load = h.in_scope([] { return zub_reactive::Trigger::create(); });
        url.set("https://b/");
        load.notify();
        h.settle();
        RNode node = h.build(
            h.in_scope([&] { return WebView(zub_reactive::AnyBinding<std::string>::create(url)).load_trigger(load); }));
        h.settle();
        EXPECT_EQ(h.props(node).url, "https://b/");
        EXPECT_TRUE(h.patches(node).empty());
        load.notify();
        h.settle();
        EXPECT_EQ(h.patch_kinds(node), std::vector<std::string> { "Navigate" }) << "a later load is asked of the view";
    });
}

TEST(WebView, SessionsAndSharedResources)
{
    on_fresh_thread([] {
        EXPECT_EQ(wv::WebSession::global("one").id, 1u);
        EXPECT_EQ(wv::WebSession::global("two").id, 2u);
        EXPECT_EQ(wv::WebSession::global("one").id, 1u);

        WebHarness h;
        auto first = wv::resources::ResourceProvider::create([](const wv::resources::ResourceRequest&) {
            return wv::resources::ResourceResponse::not_found();
        });
        auto second = wv::resources::ResourceProvider::create([](const wv::resources::ResourceRequest&) {
            return wv::resources::ResourceResponse::not_found();
        });
        auto session = wv::WebSession::global("site");
        RNode a = h.build(h.in_scope([&] { return wv::web_view_resources(first, "index.html").session(session); }));
        auto second_url = h.in_scope([] { return zub_reactive::Signal<std::string>::create("x"); });
        RNode b = h.build(h.in_scope([&] {
            return WebView(zub_reactive::AnyBinding<std::string>::create(second_url)).resources(second).session(session);
        }));
        EXPECT_EQ(h.props(a).url, first.url("index.html"));
        EXPECT_EQ(h.props(b).url, first.url("index.html")) << "the first view's address";
        ASSERT_TRUE(h.props(b).resources);
        EXPECT_EQ(*h.props(b).resources, first);
        EXPECT_EQ(second_url.get_untracked(), first.url("index.html"));
        EXPECT_TRUE(h.props(a).confine_to_resources);
        EXPECT_FALSE(h.props(b).confine_to_resources);
        EXPECT_EQ(h.props(a).store_key, session.id) << "the default profile keeps the session's number";
    });
}

TEST(WebView, LinkEventsGoToTheRightHandler)
{
    on_fresh_thread([] {
        WebHarness h;
        auto seen = std::make_shared<std::vector<std::string>>();
        auto build = [&](bool with_link, bool with_external, LinkAction answer) {
            return h.build(h.in_scope([&] {
                WebView view(address("https://a/"));
                if (with_link)
                    view = std::move(view).on_link([seen, answer](const std::string& u) {
                        seen->push_back("link " + u);
                        return answer;
                    });
                if (with_external)
                    view = std::move(view).on_external_link([seen, answer](const std::string& u) {
                        seen->push_back("external " + u);
                        return answer;
                    });
                return view;
            }));
        };
        RNode only_link = build(true, false, LinkAction::Handled);
        RNode both = build(true, true, LinkAction::Handled);
        RNode neither = build(false, false, LinkAction::Handled);
        RNode loads = build(true, false, LinkAction::Load);
        RNode odd = build(true, false, static_cast<LinkAction>(9));
        h.emit(only_link, wv::EVENT_LINK, wv::CODE_LINK, "mailto:a@b");
        h.emit(both, wv::EVENT_LINK, wv::CODE_LINK, "mailto:a@b");
        h.emit(both, wv::EVENT_LINK, wv::CODE_LINK, "https://c/");
        h.emit(neither, wv::EVENT_LINK, wv::CODE_LINK, "mailto:a@b");
        h.emit(loads, wv::EVENT_LINK, wv::CODE_LINK, "https://d/");
        h.emit(loads, wv::EVENT_LINK, wv::CODE_LINK, "tel:123");
        h.emit(odd, wv::EVENT_LINK, wv::CODE_LINK, "https://e/");
        EXPECT_EQ(*seen, (std::vector<std::string> { "link mailto:a@b", "external mailto:a@b", "link https://c/",
                                                     "link https://d/", "link tel:123", "link https://e/" }));
        std::vector<std::string> opened;
        for (const auto& call : h.kit->calls_named("open_url"))
            opened.push_back(call.detail);
        EXPECT_EQ(opened, (std::vector<std::string> { "mailto:a@b" }));
        EXPECT_EQ(h.patch_kinds(loads), (std::vector<std::string> { "Navigate" })) << "Load only for engine schemes";
        EXPECT_TRUE(h.patches(odd).empty()) << "an unknown answer is Handled";
    });
}

TEST(WebView, MessagesAreAlwaysAnswered)
{
    on_fresh_thread([] {
        WebHarness h;
        RNode node = h.build(h.in_scope([] {
            return WebView(address("https://a/"))
                .on_script_message("n", [](const wv::content::ScriptMessage&) { return std::optional<std::string>("first"); })
                .on_script_message("n", [](const wv::content::ScriptMessage& m) { return std::optional<std::string>("second " + m.payload); });
        }));
        EXPECT_EQ(h.props(node).content.handler_names, (std::vector<std::string> { "n" }));
        h.emit(node, wv::script_message_event(5, { "n", "p", "https://a", true }));
        h.emit(node, wv::script_message_event(6, { "other", "", "", false }));
        h.emit(node, wv::EVENT_MESSAGE, wv::CODE_MESSAGE, "{not json");
        auto answers = patches_of<WebPatch::AnswerMessage>(h, node);
        ASSERT_EQ(answers.size(), 2u) << "an unreadable report gets no answer";
        EXPECT_EQ(answers[0].id, 5u);
        EXPECT_EQ(answers[0].answer, "second p");
        EXPECT_EQ(answers[1].id, 6u);
        EXPECT_EQ(answers[1].answer, std::nullopt);
    });
}

TEST(WebView, PageStateAddressAndReports)
{
    on_fresh_thread([] {
        WebHarness h;
        auto url = h.in_scope([] { return zub_reactive::Signal<std::string>::create("https://a/"); });
        auto state = h.in_scope([] { return zub_reactive::Signal<wv::PageState>::create(wv::PageState {}); });
        auto addressed = std::make_shared<int>(0);
        RNode node = h.build(h.in_scope([&] {
            return WebView(zub_reactive::AnyBinding<std::string>::create(url))
                .page_state(zub_reactive::AnyBinding<wv::PageState>::create(state))
                .on_address([addressed] { ++*addressed; });
        }));
        EXPECT_TRUE(h.patches(node).empty());
        h.fire_timers();
        EXPECT_EQ(h.patch_kinds(node), (std::vector<std::string> { "ReportState" })) << "one turn after build";

        h.emit(node, wv::page_state_event({ "https://b/", "B", 0.5, true, true, false }));
        h.emit(node, wv::EVENT_STATE, wv::CODE_STATE, "garbage");
        h.fire_timers();
        EXPECT_EQ(state.get_untracked(), (wv::PageState { "https://b/", "B", 0.5, true, true, false }));

        h.emit(node, wv::EVENT_URL, wv::CODE_URL, "https://b/");
        EXPECT_EQ(url.get_untracked(), "https://b/");
        EXPECT_EQ(*addressed, 1);
    });
}

TEST(WebView, BlockedLoadsNewTabsAndMedia)
{
    on_fresh_thread([] {
        WebHarness h;
        auto batches = std::make_shared<std::vector<std::size_t>>();
        auto tabs = std::make_shared<std::vector<wv::NewTabRequest>>();
        RNode node = h.build(h.in_scope([&] {
            return WebView(address("https://a/"))
                .on_blocked([batches](const std::vector<wv::content::BlockedLoad>& loads) { batches->push_back(loads.size()); })
                .on_new_tab({ "a", "b" }, [tabs](const wv::NewTabRequest& r) { tabs->push_back(r); });
        }));
        wv::content::BlockedLoad load { "https://ads/x.js", "https://a/", wv::content::ResourceKind::Script };
        h.emit(node, wv::blocked_event({ load, load }));
        h.emit(node, wv::EVENT_BLOCKED, wv::CODE_BLOCKED, wv::content::to_json(load));
        h.emit(node, wv::EVENT_BLOCKED, wv::CODE_BLOCKED, "[1]");
        h.settle();
        EXPECT_TRUE(batches->empty()) << "reports arriving close together wait to form one batch";
        EXPECT_EQ(h.fire_timers(), (std::vector<std::uint32_t> { 100 }));
        EXPECT_EQ(*batches, (std::vector<std::size_t> { 3 }));

        h.emit(node, wv::new_tab_event("https://n/", true));
        h.emit(node, wv::EVENT_NEW_TAB, wv::CODE_NEW_TAB, "[\"https://m/\",false]");
        EXPECT_EQ(*tabs, (std::vector<wv::NewTabRequest> { { "https://n/", true }, { "https://m/", false } }));

        h.emit(node, wv::media_event(8, { "https://a", true, true }));
        auto media = patches_of<WebPatch::AnswerMedia>(h, node);
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media[0].id, 8u);
        EXPECT_FALSE(media[0].allow) << "no media handler: refused";
    });
}

TEST(WebView, PromptAnswersGoBackAndPasswordsAreNeverLogged)
{
    on_fresh_thread([] {
        LogCapture logs;
        zub_base::log::set_max_level(zub_base::log::LevelFilter::Trace);
        WebHarness h;
        RNode node = h.build(h.in_scope([] {
            return WebView(address("https://a/")).on_auth([](wv::browsing::AuthRequest request, wv::browsing::AuthResponder responder) {
                EXPECT_EQ(request.host, "a.example");
                std::move(responder).sign_in("ann", "s3cr3t-pass");
            });
        }));
        h.emit(node, wv::browsing::prompt_event({ wv::browsing::AuthReport { 4, "a.example", "R", false, 0 } }));
        auto answers = patches_of<WebPatch::AnswerPrompt>(h, node);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].id, 4u);
        auto answer = wv::browsing::Answer::parse(answers[0].answer);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.password, "s3cr3t-pass");
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.find("s3cr3t-pass"), std::string::npos) << line;
        for (const auto& call : h.kit->calls())
            EXPECT_EQ(call.detail.find("s3cr3t-pass"), std::string::npos) << call.op;
        zub_base::log::set_max_level(zub_base::log::LevelFilter::Info);
    });
}

TEST(WebView, UnavailableRendererIsRefused)
{
    on_fresh_thread([] {
        WebHarness h;
        auto view = h.in_scope([] { return WebView(address("about:blank")); });
        auto refused = std::move(view).renderer(wv::WebRenderer::Servo);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), "Servo renderer is unavailable in this build");
        auto accepted = h.in_scope([] { return WebView(address("about:blank")); }).renderer(wv::WebRenderer::WebView);
        EXPECT_TRUE(accepted);
    });
}

TEST(LinkHelpers, ExternalDocumentLink)
{
    struct Case {
        std::optional<std::string_view> current;
        std::string_view target;
        bool activated, no_frame, suppressed, want;
    };
    Case cases[] = {
        { "https://a/p", "https://a/q", true, false, false, true },
        { "https://a/p#x", "https://a/p#y", true, false, false, false },
        { std::nullopt, "https://a/", false, true, false, true },
        { "https://a/", "", true, true, false, false },
        { "https://a/", "https://b/", true, true, true, false },
        { "https://a/", "https://b/", false, false, false, false },
        { "https://a/", "about:blank", true, false, false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(wv::external_document_link(c.current, c.target, c.activated, c.no_frame, c.suppressed), c.want) << c.target;
}
