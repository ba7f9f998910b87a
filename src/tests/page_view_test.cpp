// The page view and the pages over it on the recording toolkit: what the web
// view is told, what its events do to the tab and the browser, the error
// page's texts and buttons, and the sign-in bookkeeping of each window.

#include <gtest/gtest.h>

#include <set>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/res.hpp>
#include <zubapp/store.hpp>

#include "chrome/pages.hpp"
#include "support/catalogs.hpp"
#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
namespace wv = zub_piece_webview;
using zub_core::tree::RNode;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

namespace {

std::string plain(std::string text) { return zub_localization::strip_isolates(text); }

// Every answer a test's responders gave, in order: "sign in ‹user›/‹password›" or "refused".
struct Answers {
    std::shared_ptr<std::vector<std::string>> given = std::make_shared<std::vector<std::string>>();

    wv::browsing::AuthResponder responder(std::uint64_t id)
    {
        return wv::browsing::AuthResponder(wv::browsing::Reply(id, [given = given](std::uint64_t, wv::browsing::Answer answer) {
            given->push_back(answer.ok ? "sign in " + answer.user.value_or("?") + "/" + answer.password.value_or("?") : "refused");
        }));
    }
};

class PageTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test_catalogs::install();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Renderer renderer;
        renderer.kind = wv::WEBVIEW_KIND;
        renderer.make = [](zub_spec::Toolkit&, const std::any&, zub_spec::NodeId) { return MockToolkit::make_view(); };
        renderer.update = [](zub_spec::Toolkit&, const zub_spec::Handle&, const std::any&) {};
        renderer.measure = zub_spec::render::fill_measure;
        kit->renderers().register_renderer(renderer);
        zub_spec::Handle root_view = kit->adopt(&m_native_window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
    }
    void TearDown() override
    {
        for (auto& s : pieces)
            s.dispose();
        WindowTest::TearDown();
        zub_reactive::flush_sync();
        loop().run_ready();
        zub_core::tree::uninstall_tree();
    }

    RNode mount(zub_core::build::AnyPiece piece)
    {
        auto content = window.create_child();
        pieces.push_back(content);
        RNode node = content.enter([&] {
            zub_core::build::BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
        settle_now();
        return node;
    }
    void settle_now()
    {
        for (int i = 0; i < 3; ++i) {
            kit->deliver_pending();
            loop().run_ready();
            zub_reactive::flush_sync();
            loop().run_ready();
        }
    }

    static const zub_core::tree::NodeData* data(RNode node)
    {
        return zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) -> const zub_core::tree::NodeData* {
            return static_cast<zub_core::tree::Tree&>(t).node(node);
        });
    }
    // The first node under `from` (itself included) with that element identifier.
    static std::optional<RNode> find(RNode from, std::string_view id)
    {
        std::vector<RNode> todo { from };
        while (!todo.empty()) {
            RNode n = todo.back();
            todo.pop_back();
            const auto* d = data(n);
            if (!d)
                continue;
            if (d->id == std::optional<std::string>(std::string(id)))
                return n;
            todo.insert(todo.end(), d->children.rbegin(), d->children.rend());
        }
        return std::nullopt;
    }
    // The scripts the page view was asked to run, in order.
    static std::vector<wv::WebPatch::Eval> scripts_run(RNode node)
    {
        std::vector<wv::WebPatch::Eval> out;
        for (const auto& p : view(node).patches_as<wv::WebPatch>())
            if (const auto* e = std::get_if<wv::WebPatch::Eval>(&p.value))
                out.push_back(*e);
        return out;
    }
    // The node's own view, or the view of the first native node under it.
    static MockView& view(RNode node)
    {
        std::vector<RNode> todo { node };
        while (!todo.empty()) {
            RNode n = todo.front();
            todo.erase(todo.begin());
            const auto* d = data(n);
            if (!d)
                continue;
            if (d->has_view())
                return MockToolkit::view(d->handle);
            todo.insert(todo.end(), d->children.begin(), d->children.end());
        }
        throw std::runtime_error("no view under the node");
    }
    MockView& view_of(RNode from, std::string_view id)
    {
        auto n = find(from, id);
        if (!n)
            throw std::runtime_error("no node " + std::string(id));
        return view(*n);
    }
    static const wv::WebProps& web_props(RNode node)
    {
        const auto* p = view(node).props_as<wv::WebProps>();
        if (!p)
            throw std::runtime_error("not a web view");
        return *p;
    }
    void emit(RNode node, zub_spec::Event event)
    {
        kit->emit(view(node).node, std::move(event));
        settle_now();
    }
    void press(RNode from, std::string_view id)
    {
        kit->emit(view_of(from, id).node, zub_spec::Event(zub_spec::events::Pressed {}));
        settle_now();
    }
    void type(RNode from, std::string_view id, std::string text)
    {
        kit->emit(view_of(from, id).node, zub_spec::Event(zub_spec::events::TextChanged { std::move(text) }));
        settle_now();
    }
    std::string button_title(RNode from, std::string_view id)
    {
        const auto* p = view_of(from, id).props_as<zub_spec::props::ButtonProps>();
        return p ? plain(p->title) : std::string("‹not a button›");
    }

    MockToolkit* kit = nullptr;
    RNode root;
    std::vector<zub_reactive::Scope> pieces;

private:
    int m_native_window = 0;
};

} // namespace

// ---- Website data

TEST_F(PageTest, PrivateTabsHaveWebsiteDataOfTheirOwnAcrossWindows)
{
    auto first = browser->open("https://a.example/", Selection::Selected, Privacy::Private, std::nullopt);
    auto second = browser->open("https://b.example/", Selection::Selected, Privacy::Private, std::nullopt);
    auto normal = open("https://c.example/");
    build();
    auto p1 = chrome::detail::profile_for(*browser, tab(first));
    auto p2 = chrome::detail::profile_for(*browser, tab(second));
    EXPECT_TRUE(p1.is_private);
    EXPECT_TRUE(p1.name.starts_with("velto-private-"));
    EXPECT_TRUE(p1.name.ends_with("-" + std::to_string(first))) << p1.name;
    EXPECT_NE(p1, p2) << "two private tabs of a window";
    EXPECT_EQ(chrome::detail::profile_for(*browser, tab(normal)), wv::WebProfile::default_profile()) << "normal tabs share the default";
    EXPECT_EQ(chrome::detail::profile_for(*browser, tab(first)), p1) << "a tab keeps its profile when its view is built again";

    // A second window counts its tabs from 1 again: its private tab of the same id is another profile.
    auto other_scope = scope.create_child();
    Browser other = other_scope.enter([] { return Browser::create(); });
    TabKey same = 0;
    for (;;) {
        same = other.open("https://a.example/", Selection::Selected, Privacy::Private, std::nullopt);
        if (same == first)
            break;
        ASSERT_LT(same, first);
    }
    auto content = other_scope.create_child();
    Tab twin = content.enter([&] { return other.make_tab(same); });
    auto p3 = chrome::detail::profile_for(other, twin);
    EXPECT_TRUE(p3.is_private);
    EXPECT_NE(p3, p1) << p3.name << " and " << p1.name;
    other_scope.dispose();

    // The web view is told the tab's profile.
    RNode page = mount(chrome::page_view(*browser, tab(first)));
    EXPECT_EQ(web_props(page).profile, p1);
    EXPECT_TRUE(find(page, "page:" + std::to_string(first))) << "the page carries its tab's id";
}

// ---- The web view and its tab

TEST_F(PageTest, TheWebViewFollowsTheTabAndReportsToTheBrowser)
{
    auto id = open("https://a.example/");
    Tab t = tab(id);
    RNode page = mount(chrome::page_view(*browser, t));
    const auto& props = web_props(page);
    EXPECT_EQ(props.url, "https://a.example/");
    EXPECT_EQ(props.zoom, 1.0);
    EXPECT_TRUE(props.javascript);
    ASSERT_TRUE(props.link_labels);
    EXPECT_EQ(props.link_labels->new_tab, "Open in New Tab");
    EXPECT_EQ(props.link_labels->background_tab, "Open in Background Tab");
    EXPECT_TRUE(props.sign_in && props.downloads && props.crash_handled) << "the browser answers sign-ins, downloads and crashes";
    ASSERT_EQ(props.content.scripts.size(), 1u) << "the element-hiding script";
    EXPECT_EQ(props.content.handler_names, (std::vector<std::string> { "zubAdblock" }));

    // Zoom in percent becomes a factor.
    t.zoom.set(150);
    settle_now();
    bool zoomed = false;
    for (const auto& p : view(page).patches_as<wv::WebPatch>())
        if (const auto* z = std::get_if<wv::WebPatch::SetZoom>(&p.value))
            zoomed = z->zoom == 1.5;
    EXPECT_TRUE(zoomed) << "a zoom of 150 is 1.5";

    // A batch of blocked loads counts each load.
    emit(page, wv::blocked_event({ { "https://ads.example/1.js", "https://a.example/", wv::content::ResourceKind::Script },
                                   { "https://ads.example/2.png", "https://a.example/", wv::content::ResourceKind::Image },
                                   { "https://ads.example/3.png", "https://a.example/", wv::content::ResourceKind::Image } }));
    loop().advance(200);
    settle_now();
    EXPECT_EQ(t.blocked.get_untracked(), 3u);

    // The page state reaches the tab; a finished navigation is reported once.
    auto before = t.navigations.get_untracked();
    emit(page, wv::page_state_event({ "https://a.example/", "A page", 1.0, false, false, false }));
    loop().advance(20);
    settle_now();
    EXPECT_EQ(t.title.get_untracked(), "A page");
    EXPECT_EQ(t.navigations.get_untracked(), before) << "a state report is no finished load";
    emit(page, wv::renderer_event(wv::EVENT_URL, wv::CODE_URL, "https://a.example/"));
    EXPECT_EQ(t.navigations.get_untracked(), before + 1);

    // The page asks for a tab: it opens after its opener, selected.
    emit(page, wv::new_tab_event("https://b.example/", false));
    build();
    auto tabs = order();
    auto at = std::find(tabs.begin(), tabs.end(), id);
    ASSERT_NE(at + 1, tabs.end());
    EXPECT_EQ(tab(*(at + 1)).url_untracked(), "https://b.example/");
    EXPECT_EQ(selected(), *(at + 1));

    // A failed load becomes the tab's page error.
    emit(page, wv::browsing::notice_event({ wv::browsing::LoadError { "https://a.example/x", wv::browsing::LoadErrorKind::Connection, 39, "refused" } }));
    auto error = t.error.get_untracked();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, PageError::Kind::Connection);
    EXPECT_EQ(error->url, "https://a.example/x");
}

// A typed address goes to the page one way, the tab's first load, which
// builds its web view, and every later one alike.
TEST_F(PageTest, ATypedAddressGoesToThePageOneWayFirstOrLater)
{
    Tab t = current();
    ASSERT_TRUE(t.start_page.get_untracked());
    // The tab's page layer as the window has it: a web view while the tab is live.
    RNode layer = mount(zub_core::build::AnyPiece::make(zub_pieces::structure::when(
        [t] { return t.live.get(); }, [b = *browser, t] { return chrome::page_view(b, t); })));
    auto page = [&] { return find(layer, "page:" + std::to_string(t.id)); };
    auto loads_asked = [&](RNode node) {
        std::vector<std::string> out;
        for (const auto& p : view(node).patches_as<wv::WebPatch>())
            if (const auto* n = std::get_if<wv::WebPatch::Navigate>(&p.value))
                out.push_back(n->url);
        return out;
    };
    ASSERT_FALSE(page()) << "the start page has no web view";

    browser->load_in_current("https://first.test/", true);
    settle_now();
    ASSERT_TRUE(page());
    const RNode first_view = *page();
    EXPECT_EQ(web_props(first_view).url, "https://first.test/") << "the view built for the first load loads it";
    EXPECT_TRUE(loads_asked(first_view).empty()) << "and is not asked for it a second time";
    EXPECT_TRUE(t.typed.get_untracked());

    browser->load_in_current("https://second.test/", true);
    settle_now();
    EXPECT_EQ(page(), std::optional<RNode>(first_view)) << "a later load keeps the view";
    EXPECT_EQ(loads_asked(first_view), std::vector<std::string> { "https://second.test/" });
    browser->load_in_current("https://second.test/", true);
    settle_now();
    EXPECT_EQ(loads_asked(first_view), (std::vector<std::string> { "https://second.test/", "https://second.test/" }))
        << "the same address typed again loads again";

    // A load that comes while the view is given up, in one batch, finds the view kept.
    zub_reactive::batch([&] {
        t.unload();
        t.load("https://third.test/");
    });
    settle_now();
    EXPECT_EQ(page(), std::optional<RNode>(first_view));
    EXPECT_EQ(loads_asked(first_view).back(), "https://third.test/") << "the page is asked for it all the same";
}

// ---- After a finished load

// The visit is written at once; the icon's probe waits while the page says it
// has not painted yet, and a page that keeps saying so, or cannot answer,
// holds it back only for a while.
TEST_F(PageTest, TheIconsProbeWaitsForThePagesFirstPaint)
{
    struct Case {
        std::string why;
        // The answers to the page's checks, in order.
        std::vector<std::string> answers;
    };
    const std::string painted = "1\x1F"
                                "true";
    const std::string not_yet = "1\x1F"
                                "false";
    const std::string failed = "0\x1FTypeError\x1F"
                               "performance is not defined";
    const std::vector<Case> cases {
        { "painted after two checks", { not_yet, not_yet, painted } },
        { "painted at once", { painted } },
        { "a check that fails", { failed } },
        { "never painted", std::vector<std::string>(40, not_yet) },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string url = "https://painted" + std::to_string(++n) + ".test/";
        Tab t = tab(open(url));
        RNode page = mount(chrome::page_view(*browser, t));
        auto evals = [&] { return scripts_run(page); };
        emit(page, wv::renderer_event(wv::EVENT_URL, wv::CODE_URL, url));
        ASSERT_TRUE(settle([&] {
            return store::read<std::optional<store::HistoryPage>>(
                       [url](store::ModelContainer& m) { return store::page_by_url(m, url); })
                .wait()
                .value()
                .has_value();
        })) << "the visit does not wait for the paint";
        ASSERT_TRUE(settle([&] {
            kit->deliver_pending();
            zub_reactive::flush_sync();
            return !evals().empty();
        })) << "the page is asked once the visit is written";
        // The first question is a check; the icon's probe is the first that differs.
        const std::string check = evals().front().script;
        std::size_t answered = 0;
        for (const auto& answer : c.answers) {
            auto asked = evals();
            ASSERT_EQ(asked.size(), answered + 1) << "one question at a time";
            if (asked.back().script != check)
                break;
            emit(page, wv::renderer_event(wv::EVENT_EVAL, static_cast<double>(asked.back().id), answer));
            ++answered;
            loop().advance(30);
            settle_now();
        }
        if (c.answers.size() < 40)
            EXPECT_EQ(answered, c.answers.size()) << "the probe waits for the answer that lets it go";
        else
            EXPECT_LT(answered, c.answers.size()) << "the checks end";
        settle_now();
        auto asked = evals();
        ASSERT_EQ(asked.size(), answered + 1);
        EXPECT_NE(asked.back().script, check) << "the icon's probe follows";
    }
}

// A page that gives way to the next before it has painted leaves its icon and
// snapshot to that page's own load: only the later page is probed.
TEST_F(PageTest, APageLeftBeforeItPaintedProbesNoIcons)
{
    const std::string painted = "1\x1F"
                                "true";
    const std::string not_yet = "1\x1F"
                                "false";
    Tab t = tab(open("https://left.test/"));
    RNode page = mount(chrome::page_view(*browser, t));
    auto evals = [&] { return scripts_run(page); };
    auto asked_after = [&](std::size_t n) {
        return settle([&] {
            kit->deliver_pending();
            zub_reactive::flush_sync();
            return evals().size() > n;
        });
    };
    emit(page, wv::renderer_event(wv::EVENT_URL, wv::CODE_URL, "https://left.test/"));
    ASSERT_TRUE(asked_after(0)) << "the first page is checked";
    const auto first = evals().front();
    emit(page, wv::renderer_event(wv::EVENT_EVAL, static_cast<double>(first.id), not_yet));
    loop().advance(10);
    settle_now();
    // The next page finishes loading while the first still waits.
    emit(page, wv::renderer_event(wv::EVENT_URL, wv::CODE_URL, "https://next.test/"));
    ASSERT_TRUE(settle([&] {
        return store::read<std::optional<store::HistoryPage>>(
                   [](store::ModelContainer& m) { return store::page_by_url(m, "https://next.test/"); })
            .wait()
            .value()
            .has_value();
    })) << "the later page's visit is written";
    loop().advance(30);
    settle_now();
    ASSERT_TRUE(asked_after(1)) << "the pages are checked again";
    // Every check now says painted; a probe is answered with no icons.
    std::set<std::uint64_t> answered { first.id };
    auto probes = [&] {
        std::size_t n = 0;
        for (const auto& e : evals())
            n += e.script != first.script ? 1 : 0;
        return n;
    };
    auto answer_all = [&] {
        for (const auto& e : evals())
            if (answered.insert(e.id).second)
                emit(page,
                     wv::renderer_event(wv::EVENT_EVAL, static_cast<double>(e.id),
                                        e.script == first.script ? painted : "1\x1F{\"icons\":[],\"theme\":\"\"}"));
        loop().advance(30);
        settle_now();
    };
    ASSERT_TRUE(settle([&] {
        answer_all();
        kit->deliver_pending();
        zub_reactive::flush_sync();
        return probes() > 0;
    })) << "the later page is probed";
    for (int round = 0; round < 10; ++round)
        answer_all();
    EXPECT_EQ(probes(), 1u) << "the page left before its paint is not probed";
}

// ---- The error page

TEST_F(PageTest, ErrorTextsNameTheHostWhereTheKindHasOne)
{
    using Kind = PageError::Kind;
    struct Case {
        Kind kind;
        std::string url;
        std::string title;
        std::string message;
    };
    std::string no_host = "data:text/plain,x";
    const Case cases[] = {
        { Kind::Offline, "https://a.example/", "You’re Offline", "Connect to the internet, then try again." },
        { Kind::HostNotFound, "https://nowhere.example:8080/x", "Site Not Found",
          "Velto can’t find the server “nowhere.example”." },
        { Kind::Timeout, "http://slow.example/", "The Site Took Too Long to Respond",
          "“slow.example” didn’t answer in time." },
        { Kind::Connection, "http://127.0.0.1:9/a.html", "Can’t Connect", "Velto couldn’t connect to “127.0.0.1”." },
        { Kind::Certificate, "https://self.example/", "This Connection Is Not Private",
          "“self.example” has a security certificate that is not trusted. Someone may be impersonating the site to "
          "steal your information." },
        { Kind::Secure, "https://old.example/", "Can’t Connect Securely",
          "Velto couldn’t make a secure connection to “old.example”." },
        { Kind::Unsupported, "https://a.example/", "This Page Can’t Be Opened",
          "Velto couldn’t open the page at “a.example”." },
        { Kind::Other, no_host, "This Page Can’t Be Opened",
          "Velto couldn’t open the page at “"
              + velto_model::address::display(no_host, velto_model::address::DisplayForm::Short) + "”." },
        { Kind::Crashed, "https://a.example/", "This Page Stopped Working", "A problem with the page made it close." },
        { Kind::Memory, "https://a.example/", "This Page Used Too Much Memory",
          "Velto closed the page because it was using too much of your computer’s memory." },
    };
    for (const auto& c : cases) {
        auto text = chrome::detail::error_text(PageError { c.url, c.kind });
        EXPECT_EQ(plain(text.title), c.title) << c.url;
        EXPECT_EQ(plain(text.message), c.message) << c.url;
    }
    EXPECT_EQ(chrome::detail::error_text(std::nullopt), chrome::detail::ErrorText {}) << "no error, no texts";
}

TEST_F(PageTest, OnlyACertificateErrorOffersToVisitAnywayAndTryAgainRetries)
{
    auto id = open("https://self.example/");
    Tab t = tab(id);
    t.error.set(PageError { "https://self.example/", PageError::Kind::Certificate });
    RNode page = mount(chrome::error_page(t));
    ASSERT_TRUE(find(page, "error_page:" + std::to_string(id)));
    EXPECT_EQ(button_title(page, "error_visit_anyway:" + std::to_string(id)), "Visit Website Anyway");
    EXPECT_EQ(button_title(page, "error_retry:" + std::to_string(id)), "Try Again");

    t.error.set(PageError { "https://self.example/", PageError::Kind::Timeout });
    settle_now();
    EXPECT_FALSE(find(page, "error_visit_anyway:" + std::to_string(id))) << "no way around a timeout";
    ASSERT_TRUE(find(page, "error_retry:" + std::to_string(id)));

    auto loads = t.navigations.get_untracked();
    press(page, "error_retry:" + std::to_string(id));
    EXPECT_FALSE(t.error.get_untracked()) << "retry clears the error";
    EXPECT_GT(t.navigations.get_untracked(), loads) << "and loads the page again";
}

// ---- Signing in

TEST_F(PageTest, AChallengeReplacedBeforeThePageOpensIsRefusedAndTheNewOneAnswered)
{
    Answers answers;
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 0 }, answers.responder(1));
    EXPECT_TRUE(browser->sign_in.get_untracked()) << "the cover opens";
    chrome::ask_sign_in(*browser, { "b.example", "realm", false, 0 }, answers.responder(2));
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "refused" })) << "the replaced challenge, at once";
    EXPECT_EQ(browser->auth.get_untracked()->host, "b.example");

    RNode page = mount(chrome::sign_in_page(*browser));
    EXPECT_FALSE(find(page, "sign_in_failed")) << "a first attempt";
    type(page, "sign_in_user", "ada");
    type(page, "sign_in_password", "secret");
    press(page, "sign_in_submit");
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "refused", "sign in ada/secret" }));
    EXPECT_FALSE(browser->sign_in.get_untracked()) << "submitting closes the cover";
    EXPECT_FALSE(browser->auth.get_untracked()) << "and leaves no request pending";
    pieces.back().dispose();
    settle_now();
    EXPECT_EQ(answers.given->size(), 2u) << "the page going away answers nothing more";
}

TEST_F(PageTest, ClosingTheSignInPageRefusesItsChallengeExactlyOnce)
{
    Answers answers;
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 0 }, answers.responder(1));
    RNode page = mount(chrome::sign_in_page(*browser));
    type(page, "sign_in_user", "ada");
    press(page, "sign_in_cancel");
    EXPECT_FALSE(browser->sign_in.get_untracked());
    EXPECT_FALSE(browser->auth.get_untracked());
    EXPECT_TRUE(answers.given->empty()) << "the refusal goes with the page";
    pieces.back().dispose();
    settle_now();
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "refused" }));
}

TEST_F(PageTest, AChallengeWhileThePageIsOpenGetsAPageOfItsOwn)
{
    Answers answers;
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 0 }, answers.responder(1));
    RNode page = mount(chrome::sign_in_page(*browser));
    type(page, "sign_in_user", "first");
    // The web view asks again, with a failure, while the cover stays open.
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 1 }, answers.responder(2));
    settle_now();
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "refused" }));
    EXPECT_TRUE(find(page, "sign_in_failed")) << "the page shown now is the new challenge's";
    press(page, "sign_in_submit");
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "refused", "sign in /" })) << "empty fields are sent as they are";
}

TEST_F(PageTest, ThePasswordFieldIsSecureAndTheFailureLineShowsOnARetry)
{
    Answers answers;
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 2 }, answers.responder(1));
    RNode page = mount(chrome::sign_in_page(*browser));
    const auto& password = view_of(page, "sign_in_password").input_traits;
    EXPECT_TRUE(password.secure) << "what is typed is masked";
    EXPECT_EQ(password.content_type, zub_spec::InputTraits::ContentType::Password);
    EXPECT_FALSE(view_of(page, "sign_in_user").input_traits.secure);
    ASSERT_TRUE(find(page, "sign_in_failed"));
    const auto* failed = view_of(page, "sign_in_failed").props_as<zub_spec::props::LabelProps>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(plain(failed->text), "That name or password was not accepted.");
    const auto* message = view_of(page, "sign_in_message").props_as<zub_spec::props::LabelProps>();
    ASSERT_TRUE(message);
    EXPECT_EQ(plain(message->text), "“a.example” asks for a name and password.");
    // Return in the password field submits.
    kit->emit(view_of(page, "sign_in_password").node, zub_spec::Event(zub_spec::events::Submitted {}));
    settle_now();
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "sign in /" }));
}

TEST_F(PageTest, EachWindowKeepsItsOwnChallenge)
{
    Answers answers;
    auto other_scope = scope.create_child();
    Browser other = other_scope.enter([] { return Browser::create(); });
    chrome::ask_sign_in(*browser, { "a.example", "realm", false, 0 }, answers.responder(1));
    chrome::ask_sign_in(other, { "b.example", "realm", false, 0 }, answers.responder(2));
    EXPECT_TRUE(answers.given->empty()) << "a challenge in one window refuses none of another's";

    RNode page = mount(chrome::sign_in_page(*browser));
    type(page, "sign_in_user", "ada");
    press(page, "sign_in_submit");
    EXPECT_EQ(*answers.given, (std::vector<std::string> { "sign in ada/" }));
    EXPECT_TRUE(other.sign_in.get_untracked()) << "the other window's cover stays";
    other_scope.dispose();
}
