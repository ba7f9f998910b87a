// The address field, its suggestion rows and the find bar, built on the
// recording toolkit: what each shows for the controller's and the tab's
// state, and what the field's focus, keys and buttons do.

#include <gtest/gtest.h>

#include <zub_core/build/build.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/settings.hpp>

#include "chrome/texts.hpp"
#include "lib/text.hpp"
#include "support/catalogs.hpp"
#include "support/window.hpp"

using namespace zubapp;
using namespace zubapp::browser;
using velto_model::complete::RowSource;
using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
namespace ev = zub_spec::events;

namespace {

Row page(std::string url, std::string title, RowSource source) { return Row { Row::Page { std::move(url), std::move(title), source } }; }
Row search(std::string text, bool suggested) { return Row { Row::Search { std::move(text), suggested } }; }
Row go(std::string url) { return Row { Row::Go { std::move(url) } }; }

class ChromeTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        test_catalogs::install();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 1000, 700));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        zub_core::tree::uninstall_tree();
    }

    void mount(zub_core::build::AnyPiece piece)
    {
        window.enter([&] {
            zub_core::build::BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
        settle_all();
    }
    void settle_all()
    {
        for (int i = 0; i < 4; ++i) {
            loop().run_ready();
            zub_reactive::flush_sync();
        }
    }
    std::optional<RNode> by_id(std::string_view id)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.find_by_id(id); });
    }
    RNode need(std::string_view id)
    {
        auto n = by_id(id);
        EXPECT_TRUE(n.has_value()) << "no node " << id;
        return n.value_or(root);
    }
    // The texts the views at and below a node show, in tree order.
    std::vector<std::string> texts(RNode node)
    {
        std::vector<std::string> out;
        zub_core::tree::with_tree([&](TreeOps& t) {
            auto& tree = static_cast<zub_core::tree::Tree&>(t);
            std::vector<RNode> todo { node };
            while (!todo.empty()) {
                RNode n = todo.front();
                todo.erase(todo.begin());
                if (auto handle = t.node_handle_any(n)) {
                    auto& view = MockToolkit::view(*handle);
                    if (view.reading.text && !view.reading.text->empty())
                        out.push_back(zub_localization::strip_isolates(*view.reading.text));
                }
                if (auto* data = tree.node(n))
                    todo.insert(todo.begin(), data->children.begin(), data->children.end());
            }
        });
        return out;
    }
    zub_spec::testing::MockView& view(RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
        EXPECT_TRUE(handle.has_value());
        return MockToolkit::view(*handle);
    }
    void emit(std::string_view id, zub_spec::Event event)
    {
        kit->emit(need(id).id(), std::move(event));
        settle_all();
    }
    void key(std::string_view id, const char* name) { emit(id, ev::KeyInput { zub_spec::KeyEvent { name, std::nullopt, 0 } }); }
    const Omnibox& omnibox() { return browser->omnibox; }

    MockToolkit* kit = nullptr;
    RNode root;

private:
    int m_window = 0;
};

} // namespace

TEST(SuggestionTexts, EachShapeShowsItsIconTitleAndSubtitle)
{
    test_catalogs::install();
    struct Case {
        Row row;
        const char* icon;
        std::string title;
        std::string subtitle;
        const char* why;
    };
    const Case cases[] = {
        { page("https://example.com/a", "Example A", RowSource::Completion), "star_fill", "Example A",
          "https://example.com/a", "the completion's page" },
        { page("https://example.com/b", "Example B", RowSource::History), "history", "Example B",
          "https://example.com/b", "a history page" },
        { page("https://example.com/c", "Bookmarked", RowSource::Bookmarked), "star", "Bookmarked",
          "https://example.com/c", "a bookmark" },
        { page("https://www.example.com/d", "Open", RowSource::OpenTab), "tab_switch", "Open",
          "Switch to tab · example.com", "an open tab names its short site" },
        { page("https://example.com/e", " \t ", RowSource::History), "history", "https://example.com/e",
          "https://example.com/e", "a blank title shows the address twice" },
        { search("example search", false), "search", "example search", "Search DuckDuckGo",
          "the typed search names the engine" },
        { search("example suggested", true), "search", "example suggested", "",
          "an engine suggestion has no subtitle" },
        { go("https://example.org/"), "globe", "https://example.org", "Go to site", "a typed address" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chrome::detail::suggestion_icon_name(c.row), c.icon) << c.why;
        EXPECT_EQ(zub_localization::strip_isolates(chrome::detail::suggestion_title(c.row)), c.title) << c.why;
        EXPECT_EQ(zub_localization::strip_isolates(chrome::detail::suggestion_subtitle(c.row)), c.subtitle) << c.why;
    }
}

TEST(FindCount, FollowsTheQueryAndTheAnswer)
{
    test_catalogs::install();
    struct Case {
        std::string query;
        std::pair<std::uint32_t, std::uint32_t> matches;
        std::string shown;
    };
    const Case cases[] = {
        { "", { 1, 2 }, "" }, { "ab", { 1, 2 }, "1 of 2" }, { "ab", { 0, 0 }, "Not found" }, { "zz", { 0, 0 }, "Not found" }, { "a", { 2, 5 }, "2 of 5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zub_localization::strip_isolates(chrome::detail::find_count_text(c.query, c.matches)), c.shown) << c.query;
}

// A load's start and end change the reload button where it stands: made again, it would cost a
// new native button at each load's end, just as the page paints for the first time.
TEST_F(ChromeTest, ALoadTurnsReloadIntoStopOnTheSameButton)
{
    auto t = current();
    t.load("https://example.com/page");
    t.report(false, 1.0);
    mount(chrome::address_field(*browser));
    const auto made = need("reload").id();
    const std::size_t created = kit->views().size();
    struct Step {
        bool loading;
        const char* text;
    };
    for (const Step& step :
         { Step { true, "Stop Loading" }, Step { false, "Reload Page" }, Step { true, "Stop Loading" } }) {
        t.report(step.loading, step.loading ? 0.3 : 1.0);
        settle_all();
        RNode button = need("reload");
        EXPECT_EQ(button.id(), made) << "loading " << step.loading;
        EXPECT_EQ(texts(button), (std::vector<std::string> { step.text }));
    }
    EXPECT_EQ(kit->views().size(), created) << "no view was made for a load's start or end";
}

TEST_F(ChromeTest, TheCapsuleFollowsTheFieldAndThePage)
{
    auto t = current();
    t.load("https://secure.example.com/page");
    t.report(false, 1.0);
    t.page.set(PageState { "https://secure.example.com/page", "", 1.0, false, false, false, true });
    mount(chrome::address_field(*browser));
    EXPECT_TRUE(by_id("address_bar").has_value());
    EXPECT_TRUE(by_id("address_lock").has_value()) << "a secure page at rest shows the lock";
    EXPECT_EQ(texts(need("reload")), (std::vector<std::string> { "Reload Page" }));
    EXPECT_FALSE(by_id("address_clear").has_value());
    EXPECT_EQ(texts(need("address")), (std::vector<std::string> { "secure.example.com" })) << "the resting text, short form";

    t.report(true, 0.3);
    settle_all();
    EXPECT_EQ(texts(need("reload")), (std::vector<std::string> { "Stop Loading" }));
    t.report(false, 1.0);
    settle_all();
    EXPECT_EQ(texts(need("reload")), (std::vector<std::string> { "Reload Page" })) << "a finished load turns stop back into reload";

    emit("address", ev::Focus { true });
    EXPECT_TRUE(omnibox().editing.get_untracked());
    std::string editable = velto_model::address::editable("https://secure.example.com/page");
    EXPECT_EQ(omnibox().text.get_untracked(), editable);
    EXPECT_EQ(omnibox().selection.get_untracked(), (std::pair<std::size_t, std::size_t> { 0, text::char_count(editable) })) << "focus selects it all";
    EXPECT_FALSE(by_id("address_lock").has_value()) << "editing shows the search icon";
    EXPECT_TRUE(by_id("address_clear").has_value());
    EXPECT_FALSE(by_id("reload").has_value());

    emit("address", ev::TextChanged { "" });
    EXPECT_FALSE(by_id("address_clear").has_value()) << "an empty field has no button";
    EXPECT_FALSE(by_id("reload").has_value());
    emit("address", ev::TextChanged { "typed" });
    ASSERT_TRUE(by_id("address_clear").has_value());
    emit("address_clear", ev::Pressed {});
    EXPECT_EQ(omnibox().text.get_untracked(), "") << "the clear button empties the field";
    EXPECT_TRUE(omnibox().editing.get_untracked());

    emit("address", ev::TextChanged { "typed again" });
    emit("address", ev::Focus { false });
    EXPECT_FALSE(omnibox().editing.get_untracked());
    EXPECT_EQ(omnibox().text.get_untracked(), "secure.example.com") << "leaving the field restores the resting text";
    EXPECT_TRUE(by_id("address_lock").has_value());

    t.load("http://plain.example.com/");
    settle_all();
    EXPECT_FALSE(by_id("address_lock").has_value()) << "no lock on a page that is not secure";
    EXPECT_EQ(omnibox().text.get_untracked(), "plain.example.com") << "at rest the field follows the page";
}

// The lock vouches for the connection: an https address whose certificate
// the user let through, or whose page loaded parts in clear, shows none.
TEST_F(ChromeTest, TheLockNeedsATrustedCertificateAndNoInsecureContent)
{
    auto t = current();
    t.load("https://secure.example.com/page");
    t.report(false, 1.0);
    mount(chrome::address_field(*browser));
    struct Step {
        PageState state;
        bool lock;
        const char* why;
    };
    const Step steps[] = {
        { PageState { "https://secure.example.com/page", "", 1.0, false, false, false, false }, false,
          "a certificate the user chose to accept" },
        { PageState { "https://secure.example.com/page", "", 1.0, false, false, false, true }, true,
          "a trusted certificate" },
        { PageState { "https://secure.example.com/page", "", 1.0, false, false, false, false }, false,
          "the same page once an http image loaded" },
    };
    for (const Step& step : steps) {
        t.page.set(step.state);
        settle_all();
        EXPECT_EQ(by_id("address_lock").has_value(), step.lock) << step.why;
    }
}

// Text that reaches the field while it rests (before its focus is reported)
// is an edit: Enter goes where the field shows, not to the resting text, and
// a commit arriving after the focus left still changes nothing.
TEST_F(ChromeTest, TextThatArrivesAtRestIsWhatEnterOpens)
{
    auto t = current();
    t.load("http://127.0.0.1:8000/first");
    t.report(false, 1.0);
    mount(chrome::address_field(*browser));
    settle_all();
    ASSERT_EQ(omnibox().text.get_untracked(), "127.0.0.1:8000");
    ASSERT_FALSE(omnibox().editing.get_untracked());

    emit("address", ev::TextChanged { "http://127.0.0.1:8000/second" });
    EXPECT_TRUE(omnibox().editing.get_untracked()) << "typing starts an edit";
    EXPECT_EQ(omnibox().text.get_untracked(), "http://127.0.0.1:8000/second");
    emit("address", ev::Submitted {});
    settle_all();
    EXPECT_EQ(current().url_untracked(), "http://127.0.0.1:8000/second");
    EXPECT_FALSE(omnibox().editing.get_untracked());

    // The field at rest again: its own echo of the resting text is no edit.
    emit("address", ev::TextChanged { omnibox().text.get_untracked() });
    EXPECT_FALSE(omnibox().editing.get_untracked());

    // A commit after the focus left is not taken for typing, and Enter at
    // rest does not go to the short form the field shows.
    emit("address", ev::Focus { true });
    emit("address", ev::TextChanged { "half typed" });
    emit("address", ev::Focus { false });
    std::string resting = omnibox().text.get_untracked();
    emit("address", ev::Submitted {});
    settle_all();
    EXPECT_FALSE(omnibox().editing.get_untracked());
    EXPECT_EQ(omnibox().text.get_untracked(), resting);
    EXPECT_EQ(current().url_untracked(), "http://127.0.0.1:8000/second");
}

TEST_F(ChromeTest, TheStartPageShowsNeitherLockNorReload)
{
    current().start_page.set(true);
    mount(chrome::address_field(*browser));
    EXPECT_FALSE(by_id("address_lock").has_value());
    EXPECT_FALSE(by_id("reload").has_value());
    EXPECT_FALSE(by_id("address_clear").has_value());
    const auto* field = view(need("address")).props_as<zub_spec::props::TextFieldProps>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(zub_localization::strip_isolates(field->placeholder), "Search DuckDuckGo or enter address");

    // A custom engine goes by its template's host, without "www.".
    settings::CUSTOM_SEARCH.set("https://www.find.example/search?q=%s");
    settings::SEARCH_ENGINE.set("custom");
    settle_all();
    auto placeholders = view(need("address")).patches_as<zub_spec::props::TextFieldPatch>();
    ASSERT_FALSE(placeholders.empty());
    const auto* last = std::get_if<zub_spec::props::TextFieldPatch::Placeholder>(&placeholders.back().value);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(zub_localization::strip_isolates(last->text), "Search find.example or enter address");
}

TEST_F(ChromeTest, KeysMoveTheHighlightAndEscapeClosesThenLeaves)
{
    current().load("https://example.com/");
    mount(chrome::address_field(*browser));
    emit("address", ev::Focus { true });
    key("address", "ArrowDown");
    EXPECT_EQ(omnibox().highlighted.get_untracked(), std::nullopt) << "no rows: Down does nothing";

    emit("address", ev::TextChanged { "exa" });
    // The library's answer for "exa" comes first, so that it cannot replace the rows below.
    ASSERT_TRUE(settle([&] { return !omnibox().rows.get_untracked().empty(); }));
    omnibox().rows.set({ search("exa", false), search("exa one", true), go("https://exa.test/") });
    settle_all();
    struct Step {
        const char* key;
        std::optional<std::size_t> highlighted;
        std::string text;
    };
    const Step steps[] = {
        { "ArrowUp", 2, "https://exa.test/" }, { "ArrowUp", 1, "exa one" }, { "ArrowDown", 2, "https://exa.test/" },
        { "ArrowDown", std::nullopt, "exa" }, { "ArrowDown", 0, "exa" },
    };
    for (const auto& s : steps) {
        key("address", s.key);
        EXPECT_EQ(omnibox().highlighted.get_untracked(), s.highlighted) << s.key;
        EXPECT_EQ(omnibox().text.get_untracked(), s.text) << s.key;
    }
    key("address", "ArrowUp");
    key("address", "Escape");
    EXPECT_TRUE(omnibox().rows.get_untracked().empty()) << "the first Escape closes the rows";
    EXPECT_TRUE(omnibox().editing.get_untracked());
    EXPECT_EQ(omnibox().text.get_untracked(), "exa") << "and puts back what was typed";
    key("address", "Escape");
    EXPECT_FALSE(omnibox().editing.get_untracked()) << "the second leaves the field";
    EXPECT_EQ(omnibox().text.get_untracked(), "example.com");
}

TEST_F(ChromeTest, SuggestionRowsShowTheControllersRowsAndChooseOnTap)
{
    current().load("https://example.com/");
    mount(chrome::suggestions(*browser));
    omnibox().editing.set(true);
    omnibox().begin_editing(*browser);
    omnibox().rows.set({ search("kiwi", false), search("kiwi fruit", true), page("https://kiwi.test/", "Kiwi", RowSource::History) });
    settle_all();
    ASSERT_TRUE(by_id("suggestions").has_value());
    EXPECT_EQ(texts(need("suggestion:0")), (std::vector<std::string> { "kiwi", "Search DuckDuckGo" }));
    EXPECT_EQ(texts(need("suggestion:1")), (std::vector<std::string> { "kiwi fruit", "Fill in search" }))
        << "a suggestion has the fill-in button";
    EXPECT_EQ(texts(need("suggestion:2")), (std::vector<std::string> { "Kiwi", "https://kiwi.test" }));

    RNode second = need("suggestion:1");
    omnibox().highlighted.set(2);
    settle_all();
    EXPECT_EQ(need("suggestion:1"), second) << "moving the highlight keeps the rows";

    // The fill-in button hands the suggestion on with one space to type after.
    std::optional<RNode> fill;
    zub_core::tree::with_tree([&](TreeOps& t) {
        auto& tree = static_cast<zub_core::tree::Tree&>(t);
        std::vector<RNode> todo { second };
        while (!todo.empty() && !fill) {
            RNode n = todo.back();
            todo.pop_back();
            if (auto h = t.node_handle_any(n); h && MockToolkit::view(*h).props_as<zub_spec::props::ButtonProps>())
                fill = n;
            if (auto* data = tree.node(n))
                todo.insert(todo.end(), data->children.begin(), data->children.end());
        }
    });
    ASSERT_TRUE(fill.has_value());
    auto before = omnibox().candidates.get_untracked();
    kit->emit(fill->id(), ev::Pressed {});
    settle_all();
    EXPECT_EQ(omnibox().text.get_untracked(), "kiwi fruit ");
    EXPECT_EQ(omnibox().typed.get_untracked(), "kiwi fruit ");
    EXPECT_TRUE(omnibox().editing.get_untracked()) << "editing goes on";
    // The edit started a library read; its rows must land before the test sets its own.
    ASSERT_TRUE(loop().run_until([&] { return omnibox().candidates.get_untracked() != before; }, std::chrono::seconds(10)));
    settle_all();

    omnibox().rows.set({ search("kiwi fruit", false), page("https://kiwi.test/", "Kiwi", RowSource::History) });
    settle_all();
    emit("suggestion:1", ev::Tap {});
    EXPECT_FALSE(omnibox().editing.get_untracked()) << "a tap chooses the row";
    EXPECT_EQ(current().url.get_untracked(), "https://kiwi.test/");
}

TEST_F(ChromeTest, TheFindBarBindsTheTabsSearchAndClosesClean)
{
    auto t = current();
    t.load("https://find.example.com/");
    t.find_query.set("kept");
    t.find_matches.set({ 2, 3 });
    t.finding.set(true);
    mount(chrome::find_bar(*browser));
    EXPECT_EQ(texts(need("find_field")), (std::vector<std::string> { "kept" })) << "the bar shows the tab's last query";
    EXPECT_EQ(texts(need("find_count")), (std::vector<std::string> { "2 of 3" }));
    EXPECT_TRUE(view(need("find_next")).reading.enabled.value_or(false));

    // This tab has no web view: every command fails and the count stays.
    emit("find_field", ev::TextChanged { "keptx" });
    EXPECT_EQ(t.find_query.get_untracked(), "keptx");
    EXPECT_EQ(t.find_matches.get_untracked(), (std::pair<std::uint32_t, std::uint32_t> { 2, 3 }));
    t.find_matches.set({ 0, 0 });
    settle_all();
    EXPECT_EQ(texts(need("find_count")), (std::vector<std::string> { "Not found" }));
    EXPECT_FALSE(view(need("find_previous")).reading.enabled.value_or(true)) << "no match disables both arrows";
    EXPECT_FALSE(view(need("find_next")).reading.enabled.value_or(true));

    key("find_field", "Escape");
    EXPECT_FALSE(t.finding.get_untracked());
    EXPECT_EQ(t.find_query.get_untracked(), "") << "closing empties the query";
    EXPECT_TRUE(texts(need("find_count")).empty()) << "and with it the count";

    t.find_query.set("again");
    t.finding.set(true);
    settle_all();
    emit("find_done", ev::Pressed {});
    EXPECT_FALSE(t.finding.get_untracked()) << "Done closes too";
    EXPECT_EQ(t.find_query.get_untracked(), "");
}

TEST_F(ChromeTest, AFindBarWithoutATabIsAnEmptySpacer)
{
    chrome::open_find(*browser);
    EXPECT_FALSE(current().finding.get_untracked()) << "the start page has nothing to find in";
    // A window between tabs, with none selected.
    browser->tabs.selected.set(std::nullopt);
    ASSERT_FALSE(browser->current_untracked().has_value());
    mount(chrome::find_bar(*browser));
    EXPECT_FALSE(by_id("find_bar").has_value());
    EXPECT_FALSE(by_id("find_field").has_value());
}
