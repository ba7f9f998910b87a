#include <gtest/gtest.h>

#include <zub_piece_webview/browsing.hpp>
#include <zub_piece_webview/load_errors.hpp>

#include "support.hpp"

using namespace webview_support;
using namespace zub_piece_webview::browsing;

namespace {

// Answers collected from one web view's prompts.
struct Answers {
    std::shared_ptr<std::vector<std::pair<std::uint64_t, Answer>>> got = std::make_shared<std::vector<std::pair<std::uint64_t, Answer>>>();
    ReplyTarget target()
    {
        auto g = got;
        return [g](std::uint64_t id, Answer a) { g->emplace_back(id, std::move(a)); };
    }
};

Answer accepted(std::optional<std::string> text = std::nullopt)
{
    Answer a;
    a.ok = true;
    a.text = std::move(text);
    return a;
}

} // namespace

TEST(PromptReports, JsonFormsAndReaders)
{
    PromptReport dialog { DialogReport { 1, DialogKind::Confirm, "Sure?", "", "https://a/" } };
    EXPECT_EQ(to_json(dialog), R"({"kind":"dialog","id":1,"dialog":"confirm","message":"Sure?","default_text":"","url":"https://a/"})");
    PromptReport auth { AuthReport { 2, "h", "r", true, 3 } };
    EXPECT_EQ(to_json(auth), R"({"kind":"auth","id":2,"host":"h","realm":"r","proxy":true,"failures":3})");
    PromptReport files { FilesReport { 3, { "image/*" }, true } };
    EXPECT_EQ(to_json(files), R"({"kind":"files","id":3,"accept":["image/*"],"multiple":true})");
    PromptReport download { DownloadReport { 4, "u", "n", "", -1 } };
    EXPECT_EQ(to_json(download), R"({"kind":"download","id":4,"url":"u","name":"n","mime":"","size":-1})");
    for (const auto& r : { dialog, auth, files, download })
        EXPECT_EQ(read_prompt_report(to_json(r)), r);
    EXPECT_EQ(read_prompt_report(R"({"kind":"dialog","id":1,"dialog":2,"message":"m","default_text":"d","url":"u","x":0})"),
              (PromptReport { DialogReport { 1, DialogKind::Prompt, "m", "d", "u" } }));
    for (auto bad : { R"({"kind":"sheet","id":1})", R"({"kind":"auth","id":1,"host":"h","realm":"r","proxy":true})",
                      R"({"kind":"dialog","id":1,"dialog":3,"message":"m","default_text":"d","url":"u"})", "[]", "" })
        EXPECT_FALSE(read_prompt_report(bad)) << bad;

    Notice error { LoadError { "https://a/", LoadErrorKind::HostNotFound, -2, "not found" } };
    EXPECT_EQ(to_json(error), R"({"kind":"load-error","url":"https://a/","error":"host-not-found","code":-2,"text":"not found"})");
    EXPECT_EQ(read_notice(to_json(error)), error);
    EXPECT_EQ(to_json(Notice { RendererGone { true } }), R"({"kind":"renderer-gone","crashed":true})");
    Notice memory { RendererGone { true, true } };
    EXPECT_EQ(to_json(memory), R"({"kind":"renderer-gone","crashed":true,"memory":true})");
    EXPECT_EQ(read_notice(to_json(memory)), memory);
    EXPECT_EQ(read_notice(R"({"kind":"renderer-gone","crashed":true})"), (Notice { RendererGone { true, false } }));
    EXPECT_FALSE(read_notice(R"({"kind":"renderer-gone","crashed":true,"memory":"yes"})"));
    EXPECT_EQ(read_notice(R"({"kind":"load-error","url":"","error":4,"code":0,"text":""})")->value.index(), 0u);
    EXPECT_FALSE(read_notice(R"({"kind":"load-error","url":"","error":"dns","code":0,"text":""})"));
}

TEST(LoadErrors, KindNamesSchemesAndUserAgent)
{
    std::vector<std::string_view> names = { "offline", "host-not-found", "timeout", "connection", "certificate", "secure",
                                            "unsupported", "other" };
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(json_name(static_cast<LoadErrorKind>(i)), names[i]);
        EXPECT_EQ(load_error_kind_from_json(names[i]), static_cast<LoadErrorKind>(i));
    }
    EXPECT_EQ(text_name(LoadErrorKind::HostNotFound), "HostNotFound");
    EXPECT_EQ(load_error_kind_from_json("dns"), std::nullopt);
    EXPECT_EQ((LoadError { "https://Www.Example.com:8/x", LoadErrorKind::Other, 0, "" }).host(), "www.example.com");
    EXPECT_EQ((LoadError { "", LoadErrorKind::Other, 0, "" }).host(), "");

    for (auto yes : { "HTTPS://a/", "relative/path", ":odd", "zub-tab:1", "view-source:https://a/", "zub-resource://p1/" })
        EXPECT_TRUE(engine_scheme(yes)) << yes;
    for (auto no : { "mailto:a@b", "tel:123", "velto:route" })
        EXPECT_FALSE(engine_scheme(no)) << no;

    EXPECT_EQ(application_name("17.2", false), "Version/17.2 Safari/605.1.15");
    EXPECT_EQ(application_name("17.2", true), "Version/17.2 Mobile/15E148 Safari/604.1");
    EXPECT_EQ(UserAgent::custom("  Agent/1  ").custom_text(), "Agent/1");
    EXPECT_EQ(UserAgent::custom("   ").custom_text(), std::nullopt);
    EXPECT_EQ(UserAgent::default_agent().custom_text(), std::nullopt);
}

// What a page may open in a new tab: the browser opens it with the user's
// authority, so a web page gets no local file, internal page or data document.
TEST(LoadErrors, APageOpensOnlyWhatItMayLoad)
{
    struct Case {
        std::optional<std::string_view> opener;
        std::string_view url;
        bool opens;
        const char* why;
    };
    const Case cases[] = {
        { "https://site.test/", "https://other.test/a", true, "the web" },
        { "https://site.test/", "HTTP://other.test/", true, "in any case" },
        { "https://site.test/", "about:blank", true, "a blank pop-up the page writes itself" },
        { "https://site.test/", "", true, "window.open() without an address" },
        { std::nullopt, "https://other.test/", true, "from a view that has no page yet" },
        { "https://site.test/", "file:///etc/passwd", false, "a local file from the web" },
        { "https://site.test/", "FILE:///etc/passwd", false, "in capitals too" },
        { std::nullopt, "file:///etc/passwd", false, "a local file with no page to vouch for it" },
        { "file:///home/u/a.html", "file:///home/u/b.html", true, "a local file from a local file" },
        { "https://site.test/", "about:config", false, "another internal page" },
        { "https://site.test/", "about:blank#x", false, "only blank itself" },
        { "https://site.test/", "view-source:https://site.test/", false, "a source view" },
        { "https://site.test/", "data:text/html,<script>alert(1)</script>", false, "a top-level data document" },
        { "file:///home/u/a.html", "data:text/html,x", false, "not from a local file either" },
        { "https://site.test/", "javascript:alert(1)", false, "a script address" },
        { "https://site.test/", "blob:https://site.test/1", false, "nor a blob" },
        { "https://site.test/", "zub-resource://p1/page", false, "a resource from the web" },
        { "zub-resource://p1/a", "zub-resource://p1/b", true, "a resource from its own provider's page" },
        { "zub-resource://p2/a", "zub-resource://p1/b", false, "not from another provider's" },
        { "file:///home/u/a.html", "zub-resource://p1/b", false, "nor from a local file" },
        { "https://site.test/", "zub-tab:1", false, "a tab address" },
        { "https://site.test/", "not an address", false, "unreadable" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_may_open(c.opener, c.url), c.opens) << c.why << ": " << c.url;
}

TEST(LoadErrors, ResponsePolicy)
{
    struct Case {
        bool downloads;
        std::uint64_t provider;
        ResponseFacts response;
        ResponsePolicy want;
    };
    Case cases[] = {
        { true, 0, { "https://a/f.pdf", true, true, std::string_view("  ATTACHMENT; filename=f.pdf") }, ResponsePolicy::Download },
        { true, 0, { "https://a/f.html", true, true, std::string_view("inline") }, ResponsePolicy::Allow },
        { true, 0, { "file:///f.bin", false, false, std::nullopt }, ResponsePolicy::Download },
        { false, 0, { "https://a/f.bin", false, true, std::string_view("attachment") }, ResponsePolicy::Allow },
        { true, 3, { "zub-resource://p3/f.zip", false, false, std::nullopt }, ResponsePolicy::Cancel },
        { true, 0, { "zub-resource://p3/f.zip", false, false, std::nullopt }, ResponsePolicy::Download },
    };
    for (const auto& c : cases)
        EXPECT_EQ(response_policy(c.downloads, c.provider, c.response), c.want) << c.response.url;
    EXPECT_EQ(resource_download_name("zub-resource://p3/dir/report.pdf?x#y"), "report.pdf");
    EXPECT_EQ(resource_download_name("zub-resource://p3/dir/"), "");
}

TEST(Answers, JsonFormAndMalformedMeansDeclined)
{
    Answer full;
    full.ok = true;
    full.text = "t";
    full.user = "u";
    full.password = "p";
    full.paths = { "/a" };
    full.name = "n";
    EXPECT_EQ(full.to_json(), R"({"ok":true,"text":"t","user":"u","password":"p","paths":["/a"],"name":"n"})");
    EXPECT_EQ(Answer::declined().to_json(), R"({"ok":false})");
    EXPECT_EQ(Answer::parse(full.to_json()), full);
    EXPECT_EQ(Answer::parse(R"({"ok":true,"extra":1})"), accepted());
    for (auto bad : { "", "{}", R"({"ok":"yes"})", R"({"ok":true,"paths":"/a"})", R"({"ok":true,"text":5})" })
        EXPECT_EQ(Answer::parse(bad), Answer::declined()) << bad;
}

TEST(Replies, AnswerOnceAndDeclineWhenDropped)
{
    Answers answers;
    {
        Reply reply(7, [t = answers.target()](std::uint64_t id, Answer a) { t(id, std::move(a)); });
        reply.answer(accepted("x"));
        reply.answer(accepted("y"));
    }
    { Reply dropped(8, [t = answers.target()](std::uint64_t id, Answer a) { t(id, std::move(a)); }); }
    ASSERT_EQ(answers.got->size(), 2u);
    EXPECT_EQ((*answers.got)[0], (std::pair<std::uint64_t, Answer> { 7, accepted("x") }));
    EXPECT_EQ((*answers.got)[1], (std::pair<std::uint64_t, Answer> { 8, Answer::declined() }));
}

TEST(Handlers, DispatchToHandlersOrDecline)
{
    Answers answers;
    Handlers handlers;
    auto loads = std::make_shared<std::vector<LoadError>>();
    auto gone = std::make_shared<int>(0);
    std::optional<DownloadRequest> offered;
    handlers.dialog = [](DialogRequest, DialogResponder) { /* dropped unanswered */ };
    handlers.download = [&](DownloadRequest request, DownloadResponder responder) {
        offered = request;
        std::move(responder).cancel();
    };
    handlers.load_error = [loads](const LoadError& e) { loads->push_back(e); };
    handlers.renderer_gone = [gone](const RendererGone& g) { *gone += g.crashed ? 1 : 10; };

    handlers.prompt(to_json(PromptReport { DialogReport { 1, DialogKind::Alert, "m", "", "" } }), answers.target());
    handlers.prompt(to_json(PromptReport { AuthReport { 2, "h", "", false, 0 } }), answers.target());
    handlers.prompt(to_json(PromptReport { DownloadReport { 3, "https://a/x", "../a:b.txt", "text/plain", -1 } }), answers.target());
    handlers.prompt(R"({"kind":"other","id":4})", answers.target());
    ASSERT_EQ(answers.got->size(), 3u) << "an unknown kind is ignored, unanswered";
    for (const auto& [id, a] : *answers.got)
        EXPECT_FALSE(a.ok) << id;
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->name, "ab.txt");
    EXPECT_EQ(offered->size, std::nullopt);

    handlers.notice(to_json(Notice { LoadError { "u", LoadErrorKind::Timeout, -1001, "timed out" } }));
    handlers.notice(to_json(Notice { RendererGone { true } }));
    handlers.notice("{");
    ASSERT_EQ(loads->size(), 1u);
    EXPECT_EQ((*loads)[0].error, LoadErrorKind::Timeout);
    EXPECT_EQ(*gone, 1);
}

TEST(NativeDialogs, TitlesButtonsAndAnswers)
{
    on_fresh_thread([] {
        WebHarness h;
        h.kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
        Answers answers;
        Handlers none;
        auto showing = [&](std::uint64_t id) -> const zub_spec::PresentSpec& {
            const auto* spec = h.kit->showing(id);
            if (!spec)
                throw std::runtime_error("no dialog showing");
            return *spec;
        };

        none.prompt(to_json(PromptReport { DialogReport { 1, DialogKind::Alert, "Hello", "", "https://WWW.Example.com/p" } }), answers.target());
        const auto& alert = std::get<zub_spec::present::Alert>(showing(1).value);
        EXPECT_EQ(alert.title, "www.example.com");
        EXPECT_EQ(alert.message, "Hello");
        EXPECT_TRUE(alert.buttons.empty());
        h.kit->answer(1, zub_spec::PresentResult::cancelled());
        h.settle();

        none.prompt(to_json(PromptReport { DialogReport { 2, DialogKind::Alert, "Bare", "", "about:blank" } }), answers.target());
        EXPECT_EQ(std::get<zub_spec::present::Alert>(showing(2).value).title, "Bare");
        EXPECT_EQ(std::get<zub_spec::present::Alert>(showing(2).value).message, std::nullopt);
        h.kit->answer(2, { zub_spec::PresentResult::Button { 0 } });

        none.prompt(to_json(PromptReport { DialogReport { 3, DialogKind::Confirm, "Leave?", "", "https://a/" } }), answers.target());
        h.kit->answer(3, zub_spec::PresentResult::cancelled());
        none.prompt(to_json(PromptReport { DialogReport { 4, DialogKind::Prompt, "Name?", "default", "https://a/" } }), answers.target());
        EXPECT_EQ(std::get<zub_spec::present::Prompt>(showing(4).value).text, "default");
        h.kit->answer(4, { zub_spec::PresentResult::Text { "" } });
        h.settle();

        ASSERT_EQ(answers.got->size(), 4u);
        EXPECT_EQ((*answers.got)[0], (std::pair<std::uint64_t, Answer> { 1, accepted() })) << "an alert is accepted whatever the result";
        EXPECT_EQ((*answers.got)[1], (std::pair<std::uint64_t, Answer> { 2, accepted() }));
        EXPECT_EQ((*answers.got)[2], (std::pair<std::uint64_t, Answer> { 3, Answer::declined() })) << "a closed confirm";
        EXPECT_EQ((*answers.got)[3], (std::pair<std::uint64_t, Answer> { 4, accepted("") })) << "the empty text, not the default";
    });
}

TEST(FileChooser, FilterFromTheAcceptListAndChosenPaths)
{
    struct Case {
        std::vector<std::string> accept;
        std::vector<std::string> extensions;
        std::string label;
    };
    Case cases[] = {
        { { "image/*, .pdf" }, { "png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "svg", "pdf" }, "image/*, .pdf" },
        { { ".PNG", "image/png" }, { "png" }, ".PNG, image/png" },
        { { ".exe" }, {}, ".exe" },
        { { "image/svg+xml" }, {}, "image/svg+xml" },
        { {}, {}, "" },
        { { " , text/csv ," }, { "csv" }, " , text/csv ," },
    };
    for (const auto& c : cases) {
        auto f = accept_filter(c.accept);
        EXPECT_EQ(f.extensions, c.extensions) << c.label;
        EXPECT_EQ(f.label, c.label);
    }

    on_fresh_thread([] {
        WebHarness h;
        h.kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
        Answers answers;
        Handlers none;
        none.prompt(to_json(PromptReport { FilesReport { 9, { "image/*" }, true } }), answers.target());
        const auto* spec = h.kit->showing(1);
        ASSERT_NE(spec, nullptr);
        const auto& open = std::get<zub_spec::present::OpenFile>(spec->value);
        EXPECT_TRUE(open.multiple);
        ASSERT_EQ(open.filters.size(), 1u);
        EXPECT_EQ(open.filters[0].name, "image/*");
        h.kit->answer(1, { zub_spec::PresentResult::Files { { "/tmp/a.png", "file:///tmp/b%20c.png", "https://x/y.png" } } });
        h.settle();
        ASSERT_EQ(answers.got->size(), 1u);
        EXPECT_TRUE((*answers.got)[0].second.ok);
        EXPECT_EQ((*answers.got)[0].second.paths, (std::vector<std::string> { "/tmp/a.png", "/tmp/b c.png" }));

        none.prompt(to_json(PromptReport { FilesReport { 10, {}, false } }), answers.target());
        h.kit->answer(2, zub_spec::PresentResult::cancelled());
        h.settle();
        EXPECT_EQ(answers.got->back(), (std::pair<std::uint64_t, Answer> { 10, Answer::declined() }));
    });
}

TEST(TrustedHosts, LowerCasedUniqueAndNeverEmpty)
{
    trust_host("Bad-Cert.Example");
    trust_host("");
    trust_host("bad-cert.example");
    EXPECT_TRUE(host_trusted("BAD-CERT.example"));
    EXPECT_FALSE(host_trusted(""));
    EXPECT_FALSE(host_trusted("other.example"));
}
