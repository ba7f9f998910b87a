// A page's script dialogs belong to its view: a page that keeps asking is
// offered a way out, a stopped page is answered at once, and the view's
// going or navigating closes the dialog it left showing.

#include <gtest/gtest.h>

#include <zub_piece_webview/browsing.hpp>
#include <zub_piece_webview/web_view.hpp>
#include <zub_reactive/trigger.hpp>

#include "support.hpp"

using namespace webview_support;
using namespace zub_piece_webview::browsing;
using namespace std::chrono_literals;
using zub_spec::PresentResult;

namespace {

using Admit = PageDialogs::Admit;
using Clock = PageDialogs::Clock;

// One step of a page's dialogs: a dialog comes at `at` seconds and is
// answered `answered_after` later (ticking the offer with `stop`), or the
// page is left, or a dialog comes from another address.
struct Step {
    double at = 0;
    Admit want = Admit::Show;
    double answered_after = 0.1;
    bool stop = false;
    std::string address = "https://a.test/page";
    bool leave_first = false;
};

std::vector<Admit> run(const std::vector<Step>& steps)
{
    PageDialogs page;
    Clock::time_point zero = Clock::now();
    auto time = [&](double s) { return zero + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    std::vector<Admit> got;
    for (const auto& s : steps) {
        if (s.leave_first)
            page.leave();
        page.at(s.address);
        got.push_back(page.admit(time(s.at)));
        if (got.back() != Admit::Answer)
            page.answered(time(s.at + s.answered_after), s.stop);
    }
    return got;
}

std::vector<Admit> wanted(const std::vector<Step>& steps)
{
    std::vector<Admit> out;
    for (const auto& s : steps)
        out.push_back(s.want);
    return out;
}

Answer accepted(std::optional<std::string> text = std::nullopt)
{
    Answer a;
    a.ok = true;
    a.text = std::move(text);
    return a;
}

zub_spec::Event dialog(std::uint64_t id, DialogKind kind, std::string url = "https://a.test/page")
{
    return prompt_event({ DialogReport { id, kind, "again?", "d", std::move(url) } });
}

// The presentation the recording toolkit shows now, 0 for none.
std::uint64_t showing(MockToolkit& kit)
{
    for (std::uint64_t i = 1; i < 200; ++i)
        if (kit.showing(i))
            return i;
    return 0;
}

const std::optional<std::string>& check_of(const zub_spec::PresentSpec& spec)
{
    if (const auto* alert = std::get_if<zub_spec::present::Alert>(&spec.value))
        return alert->check;
    return std::get<zub_spec::present::Prompt>(spec.value).check;
}

std::vector<Answer> answers_of(WebHarness& h, RNode node)
{
    std::vector<Answer> out;
    for (const auto& p : h.patches(node))
        if (const auto* a = std::get_if<wv::WebPatch::AnswerPrompt>(&p.value))
            out.push_back(Answer::parse(a->answer));
    return out;
}

// A web view with no dialog handler of its own in a window of the
// recording toolkit, built in a scope of its own (its tab), with its load
// and reload commands.
struct TabView {
    WebHarness h;
    zub_reactive::Trigger load = h.in_scope([] { return zub_reactive::Trigger::create(); });
    zub_reactive::Trigger reload = h.in_scope([] { return zub_reactive::Trigger::create(); });
    zub_reactive::Scope tab = h.scope.create_child();
    RNode node;

    TabView()
    {
        h.kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
        auto url = h.in_scope([] { return zub_reactive::Signal<std::string>::create("https://a.test/page"); });
        node = tab.enter([&] {
            BuildCx cx(h.root);
            return zub_core::build::build(
                wv::WebView(zub_reactive::AnyBinding<std::string>::create(url)).load_trigger(load).reload_trigger(reload), cx);
        });
    }
    std::vector<Answer> answers() { return answers_of(h, node); }
};

} // namespace

TEST(PageDialogs, ARunOfDialogsOffersToStopAndLeavingThePageStartsOver)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "the second of a quick run offers, and so does every one after it",
          { { 0, Admit::Show }, { 0.5, Admit::Offer }, { 1, Admit::Offer }, { 1.5, Admit::Offer } } },
        { "a pause longer than the gap after an answer starts a new run",
          { { 0, Admit::Show }, { 5, Admit::Show }, { 10, Admit::Show }, { 11, Admit::Offer } } },
        { "the gap counts from the answer, not from when the dialog came",
          { { 0, Admit::Show, 60 }, { 61, Admit::Offer, 60 } } },
        { "taking the offer answers every later dialog of the page at once",
          { { 0, Admit::Show }, { 0.5, Admit::Offer, 0.1, true }, { 1.5, Admit::Answer }, { 100, Admit::Answer } } },
        { "leaving forgets both the run and the stop",
          { { 0, Admit::Show },
            { 0.5, Admit::Offer, 0.1, true },
            { 1.5, Admit::Show, 0.1, false, "https://a.test/page", true },
            { 2, Admit::Offer } } },
        { "another address is another page; a fragment is the same page",
          { { 0, Admit::Show },
            { 0.5, Admit::Offer, 0.1, true },
            { 1.5, Admit::Answer, 0, false, "https://a.test/page#b" },
            { 2, Admit::Show, 0.1, false, "https://a.test/next" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.steps), wanted(c.steps)) << c.name;
}

TEST(PageDialogs, APageThatKeepsAskingIsOfferedAStopAndThenAnsweredWithoutShowing)
{
    on_fresh_thread([] {
        TabView v;
        WebHarness& h = v.h;
        RNode node = v.node;

        // Three in a row, each answered at once, each over the page's own view
        // and never modal on the window: the second offers the stop, and the
        // user ticks it on the third while cancelling the confirm.
        const DialogKind kinds[] = { DialogKind::Alert, DialogKind::Prompt, DialogKind::Confirm };
        for (std::uint64_t i = 0; i < 3; ++i) {
            h.emit(node, dialog(i + 1, kinds[i]));
            std::uint64_t id = showing(*h.kit);
            ASSERT_NE(id, 0u) << i;
            EXPECT_EQ(h.kit->showing(id)->over, node.id()) << i;
            const auto& check = check_of(*h.kit->showing(id));
            if (i == 0) {
                EXPECT_EQ(check, std::nullopt);
                h.kit->answer(id, PresentResult::cancelled());
            } else if (i == 1) {
                EXPECT_EQ(check, "Don't allow this page to show more dialogs");
                h.kit->answer(id, PresentResult { PresentResult::Text { "t" } });
            } else {
                EXPECT_EQ(check, "Don't allow this page to show more dialogs");
                h.kit->answer(id, { PresentResult::Cancelled {}, true });
            }
            h.settle();
        }
        EXPECT_EQ(h.kit->count("present"), 0u);
        EXPECT_EQ(h.kit->count("present_over"), 3u);

        // From now on nothing shows, and each kind gets its unasked answer.
        std::size_t presented = h.kit->count("present_over");
        h.emit(node, dialog(4, DialogKind::Alert));
        h.emit(node, dialog(5, DialogKind::Confirm));
        h.emit(node, dialog(6, DialogKind::Prompt));
        h.settle();
        EXPECT_EQ(h.kit->count("present_over"), presented);
        EXPECT_EQ(v.answers(),
                  (std::vector<Answer> { accepted(), accepted("t"), Answer::declined(), accepted(), Answer::declined(), Answer::declined() }));

        // The view navigating lets the page's next dialogs show again, without the offer.
        v.load.notify();
        h.settle();
        h.emit(node, dialog(7, DialogKind::Confirm));
        std::uint64_t id = showing(*h.kit);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(check_of(*h.kit->showing(id)), std::nullopt);
        h.kit->answer(id, { PresentResult::Button { 1 } });
        h.settle();
        EXPECT_EQ(v.answers().back(), accepted());
    });
}

TEST(PageDialogs, TheViewGoingOrNavigatingClosesItsDialogAndAnswersIt)
{
    on_fresh_thread([] {
        TabView v;
        WebHarness& h = v.h;
        RNode node = v.node;

        struct Case {
            DialogKind kind;
            zub_reactive::Trigger* command;
            Answer answer;
        };
        const Case cases[] = {
            { DialogKind::Alert, &v.load, accepted() },
            { DialogKind::Confirm, &v.reload, Answer::declined() },
            { DialogKind::Prompt, &v.load, Answer::declined() },
        };
        std::uint64_t prompt = 0;
        for (const auto& c : cases) {
            h.emit(node, dialog(++prompt, c.kind));
            std::uint64_t id = showing(*h.kit);
            ASSERT_NE(id, 0u);
            c.command->notify();
            h.settle();
            EXPECT_EQ(h.kit->showing(id), nullptr) << prompt << ": the navigation closed it";
            ASSERT_EQ(v.answers().size(), prompt);
            EXPECT_EQ(v.answers().back(), c.answer) << prompt;
        }

        // A dialog showing when its view goes: closed, and the page's wait is answered.
        h.emit(node, dialog(++prompt, DialogKind::Confirm));
        std::uint64_t id = showing(*h.kit);
        ASSERT_NE(id, 0u);
        std::size_t dismissed = h.kit->count("dismiss");
        auto before = v.answers().size();
        v.tab.dispose();
        h.settle();
        EXPECT_EQ(h.kit->showing(id), nullptr);
        EXPECT_EQ(h.kit->count("dismiss"), dismissed + 1);
        EXPECT_FALSE(zub_core::present::pending_presentation().has_value()) << "nothing waits for an answer";
        ASSERT_EQ(v.answers().size(), before + 1);
        EXPECT_EQ(v.answers().back(), Answer::declined());
    });
}
