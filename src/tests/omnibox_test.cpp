// The address-field controller and its completion: the editing state
// machine, the library read, and the search suggestions fetched through the
// HTTP simulation.

#include <gtest/gtest.h>

#include <latch>

#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>

#include "lib/text.hpp"
#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using test_window::WindowTest;
using velto_model::complete::RowSource;
using zub_part_http::Reply;

namespace {

constexpr std::string_view SUGGEST_PREFIX = "https://duckduckgo.com/ac/";

class OmniboxTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        sim.handle([](std::string_view, std::string_view url) { return url.starts_with(SUGGEST_PREFIX); },
                   [this](const zub_part_http::Prepared&) -> zub_base::Result<Reply, zub_part_http::HttpError> {
                       return Reply::of(status, answer);
                   });
        zub_part_http::Session::global().set_simulation(sim);
        omnibox().editing.set(true);
        omnibox().begin_editing(*browser);
        loop().run_ready();
    }
    void TearDown() override
    {
        zub_part_http::Session::global().set_simulation(std::nullopt);
        WindowTest::TearDown();
    }

    const Omnibox& omnibox() { return browser->omnibox; }
    std::uint64_t requests()
    {
        std::uint64_t n = 0;
        for (const auto& r : sim.requests())
            if (std::string_view(r.url).starts_with(SUGGEST_PREFIX))
                n += r.count;
        return n;
    }
    std::uint64_t requests_for(std::string_view terms)
    {
        return sim.request_count("GET", settings::engine().suggestion_url(terms)->url);
    }
    std::vector<Row> rows() { return omnibox().rows.get_untracked(); }
    std::size_t count(RowSource source)
    {
        std::size_t n = 0;
        for (const auto& r : rows())
            if (const auto* p = std::get_if<Row::Page>(&r.value); p && p->source == source)
                ++n;
        return n;
    }
    std::size_t suggested()
    {
        std::size_t n = 0;
        for (const auto& r : rows())
            if (const auto* s = std::get_if<Row::Search>(&r.value); s && s->suggested)
                ++n;
        return n;
    }
    void type(std::string text) { omnibox().edited(*browser, std::move(text)); }
    void record(std::string url, std::string title, int visits)
    {
        auto done = store::write<bool>([=](store::ModelContainer& c) -> store::DbResult<bool> {
                        for (int i = 0; i < visits; ++i)
                            ZUB_TRY(store::record_visit(c, url, title, false, 1000 + i));
                        return true;
                    }).wait();
        ASSERT_TRUE(done.is_ok());
    }
    static Row search(std::string text) { return Row { Row::Search { std::move(text), false } }; }

    zub_part_http::Simulation sim;
    std::uint16_t status = 200;
    std::string answer = R"(["abc",["abc 1","abc 2","abc 3","abc 4","abc 5","abc 6","abc 7","abc 8"]])";
};

} // namespace

TEST_F(OmniboxTest, FocusSelectsTheWholeAddress)
{
    int fired = 0;
    in_scope([&] { zub_reactive::Effect::create([&, t = omnibox().select_now] { t.track(); ++fired; }); });
    auto t = current();
    t.load("https://www.example.com/caf%C3%A9");
    omnibox().begin_editing(*browser);
    loop().run_ready();
    std::string shown = omnibox().text.get_untracked();
    EXPECT_EQ(shown, velto_model::address::editable("https://www.example.com/caf%C3%A9"));
    EXPECT_EQ(omnibox().typed.get_untracked(), shown);
    EXPECT_EQ(omnibox().selection.get_untracked(), (std::pair<std::size_t, std::size_t> { 0, zubapp::text::char_count(shown) }));
    EXPECT_EQ(fired, 2);

    t.start_page.set(true);
    omnibox().begin_editing(*browser);
    EXPECT_EQ(omnibox().text.get_untracked(), "") << "the start page starts empty";
}

TEST_F(OmniboxTest, ArrowsMoveThroughTheRowsWithoutWrapping)
{
    EXPECT_FALSE(omnibox().arrow(true)) << "no rows: the key is not handled";
    type("typed");
    omnibox().rows.set({ search("first"), search("second"), search("third") });
    std::vector<std::optional<std::size_t>> seen;
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(omnibox().arrow(true));
        seen.push_back(omnibox().highlighted.get_untracked());
        shown.push_back(omnibox().text.get_untracked());
    }
    EXPECT_EQ(seen, (std::vector<std::optional<std::size_t>> { 0, 1, 2, std::nullopt }));
    EXPECT_EQ(shown, (std::vector<std::string> { "first", "second", "third", "typed" }));
    EXPECT_EQ(omnibox().selection.get_untracked(), (std::pair<std::size_t, std::size_t> { 5, 5 })) << "the caret goes to the end";
    EXPECT_TRUE(omnibox().arrow(false));
    EXPECT_EQ(omnibox().highlighted.get_untracked(), 2u) << "Up from nothing highlights the last row";
}

TEST_F(OmniboxTest, EscapeClosesTheRowsThenEndsEditing)
{
    auto t = current();
    t.load("https://resting.test/");
    omnibox().editing.set(true);
    omnibox().begin_editing(*browser);
    type("rest");
    omnibox().rows.set({ search("rest") });
    omnibox().inline_completion.set(Inline { "resting.test", "https://resting.test/", 4 });
    omnibox().text.set("resting.test");
    auto g = omnibox().generation.get_untracked();

    omnibox().escape(*browser);
    EXPECT_TRUE(omnibox().rows.get_untracked().empty());
    EXPECT_EQ(omnibox().inline_completion.get_untracked(), std::nullopt);
    EXPECT_EQ(omnibox().text.get_untracked(), "rest");
    EXPECT_TRUE(omnibox().editing.get_untracked()) << "editing goes on";
    EXPECT_EQ(omnibox().generation.get_untracked(), g + 1);

    omnibox().escape(*browser);
    EXPECT_FALSE(omnibox().editing.get_untracked());
    EXPECT_EQ(omnibox().text.get_untracked(), "resting.test") << "the resting text";
}

TEST_F(OmniboxTest, TypingFastSendsOneSuggestionRequest)
{
    type("a");
    loop().advance(50);
    type("ab");
    loop().advance(50);
    type("abc");
    loop().advance(160);
    ASSERT_TRUE(settle([&] { return suggested() > 0; }));
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(requests_for("abc"), 1u);
    EXPECT_EQ(suggested(), 4u) << "at most four engine rows of six parsed";
}

TEST_F(OmniboxTest, NoRequestForPrivateTabsOrWithSuggestionsOff)
{
    settings::SUGGESTIONS.set(false);
    type("off");
    loop().advance(200);
    settings::SUGGESTIONS.set(true);
    browser->new_tab(browser::Privacy::Private);
    build();
    omnibox().editing.set(true);
    omnibox().begin_editing(*browser);
    type("private");
    loop().advance(200);
    // Credentials typed into the field never reach the engine either.
    browser->new_tab(browser::Privacy::Normal);
    build();
    type("http://user:secret@cred.test/");
    loop().advance(200);
    ASSERT_TRUE(settle([&] { return !rows().empty(); }));
    EXPECT_EQ(requests(), 0u);
    for (const auto& r : rows()) {
        if (const auto* s = std::get_if<Row::Search>(&r.value)) {
            EXPECT_EQ(s->text.find("secret"), std::string::npos) << s->text;
        }
    }
}

TEST_F(OmniboxTest, AnErrorAnswerKeepsThePreviousSuggestions)
{
    type("abc");
    loop().advance(160);
    ASSERT_TRUE(settle([&] { return suggested() == 4; }));
    status = 404;
    type("abcd");
    loop().advance(160);
    ASSERT_TRUE(settle([&] { return requests() == 2; }));
    loop().advance(10);
    EXPECT_EQ(omnibox().remote.get_untracked().size(), 6u) << "the earlier answer stays";
}

TEST_F(OmniboxTest, LibraryRowsAndTheInlineCompletion)
{
    for (int i = 0; i < 8; ++i)
        record("https://inline-example" + std::to_string(i) + ".test/", "Page " + std::to_string(i), i + 1);
    type("inline-example7");
    ASSERT_TRUE(settle([&] { return omnibox().inline_completion.get_untracked().has_value(); }));
    auto completion = *omnibox().inline_completion.get_untracked();
    EXPECT_EQ(completion.text, "inline-example7.test");
    EXPECT_EQ(omnibox().text.get_untracked(), completion.text);
    EXPECT_EQ(omnibox().selection.get_untracked(), (std::pair<std::size_t, std::size_t> { 15, 20 }))
        << "exactly the appended characters";

    type("inline-ex");
    ASSERT_TRUE(settle([&] { return count(RowSource::History) > 0; }));
    EXPECT_LE(count(RowSource::History) + count(RowSource::Bookmarked) + count(RowSource::OpenTab), 5u);

    // Deleting the completed part brings no new completion for the same text.
    type("inline-ex");
    loop().run_ready();
    type("inline-e");
    ASSERT_TRUE(settle([&] { return !rows().empty(); }));
    loop().advance(200);
    EXPECT_EQ(omnibox().inline_completion.get_untracked(), std::nullopt);
}

TEST_F(OmniboxTest, LateResultsKeepTheHighlightOnTheShownRow)
{
    answer = R"(["late",["late two"]])";
    type("late");
    loop().advance(160);
    ASSERT_TRUE(settle([&] { return suggested() == 1; }));
    auto list = rows();
    std::size_t at = 0;
    while (at < list.size() && row_text(list[at]) != "late two")
        ++at;
    ASSERT_LT(at, list.size());
    for (std::size_t i = 0; i <= at; ++i)
        omnibox().arrow(true);
    ASSERT_EQ(omnibox().text.get_untracked(), "late two");

    // A later answer puts another row where the highlighted one was.
    omnibox().remote.set({ "late one", "late two" });
    omnibox().recompute(*browser);
    auto h = omnibox().highlighted.get_untracked();
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(row_text(rows()[*h]), "late two") << "the highlight follows its row";

    omnibox().submit(*browser);
    EXPECT_EQ(current().url.get_untracked(), settings::engine().query_url("late two")) << "Enter chooses the row the field shows";
    EXPECT_FALSE(omnibox().editing.get_untracked());
}

TEST_F(OmniboxTest, EnterUsesTheCompletionOrClassifiesTheText)
{
    omnibox().submit(*browser);
    EXPECT_TRUE(omnibox().editing.get_untracked()) << "an empty field does nothing";
    omnibox().inline_completion.set(Inline { "enter.test", "https://enter.test/", 2 });
    omnibox().text.set("enter.test");
    omnibox().submit(*browser);
    EXPECT_EQ(current().url.get_untracked(), "https://enter.test/");
    EXPECT_TRUE(current().typed.get_untracked());

    omnibox().editing.set(true);
    omnibox().begin_editing(*browser);
    omnibox().inline_completion.set(Inline { "enter.test", "https://enter.test/", 2 });
    omnibox().text.set("en");
    omnibox().submit(*browser);
    EXPECT_EQ(current().url.get_untracked(), settings::engine().query_url("en")) << "the completed part was removed";
}

TEST_F(OmniboxTest, ChoosingAnOpenTabSelectsIt)
{
    auto other = open("https://open-tab.test/page", false);
    omnibox().choose(*browser, Row { Row::Page { "https://open-tab.test/page#x", "", RowSource::OpenTab } });
    EXPECT_EQ(selected(), other);
    browser->close(other);
    build();
    omnibox().choose(*browser, Row { Row::Page { "https://open-tab.test/page", "", RowSource::OpenTab } });
    EXPECT_EQ(current().url.get_untracked(), "https://open-tab.test/page") << "closed meanwhile: loads in the current tab";
}

TEST_F(OmniboxTest, AFailedLibraryReadLogsOnceAndKeepsTheTypedRows)
{
    // Holds the worker in a job and fills its queue, so the next read is refused.
    auto entered = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    auto holding = store::worker().submit<int>(
        zub_persistence::OnDrop::Run, [entered, release](zub_persistence::worker::Session&) -> store::DbResult<int> {
            entered->count_down();
            release->wait();
            return 0;
        });
    entered->wait();
    std::vector<zub_persistence::WorkerRequest<int>> fillers;
    for (int i = 0; i < 256; ++i)
        fillers.push_back(store::worker().submit<int>(
            zub_persistence::OnDrop::Run, [](zub_persistence::worker::Session&) -> store::DbResult<int> { return 0; }));

    test_loop::LogLines log({ "zubapp::browser" });
    settings::SUGGESTIONS.set(false);
    type("refused");
    bool settled = settle([&] { return !rows().empty(); });
    release->count_down();
    ASSERT_TRUE(settled);
    EXPECT_EQ(log.take(), (std::vector<std::string> { "WARN zubapp::browser: completion read failed: Busy: database worker queue is full" }));
    EXPECT_FALSE(rows().empty()) << "the rows for the typed text";
    EXPECT_TRUE(holding.wait().is_ok());
    for (auto& f : fillers)
        EXPECT_TRUE(f.wait().is_ok());
}

TEST_F(OmniboxTest, AnOversizedSuggestionAnswerIsRefused)
{
    answer = R"(["big",["big )" + std::string(300 * 1024, 'x') + R"("]])";
    type("big");
    loop().advance(160);
    ASSERT_TRUE(settle([&] { return requests() == 1; }));
    // The same exchange at a normal size fills the suggestions at once (see above); this one never does.
    EXPECT_FALSE(loop().run_until([&] { return !omnibox().remote.get_untracked().empty(); }, std::chrono::milliseconds(1500)));
    EXPECT_EQ(suggested(), 0u);
}
