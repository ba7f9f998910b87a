// The address field and the find bar on the GTK backend, driven as a user
// drives them: real clicks and key presses through the X server's test
// extension, the library on disk, search suggestions from a simulation rule,
// and a WebKitGTK page for the find bar.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub/zub.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_piece_webview/web_view.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>
#include <zubapp/store.hpp>

using namespace zubapp;
using zubapp::browser::Browser;
using zubapp::browser::Row;
namespace display = zub_toolkit_gtk::testing;
namespace deco = zub_pieces::decorators;
namespace structure = zub_pieces::structure;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    return webkitgtk_test::run_tests(argc, argv);
}

namespace {

using PageFn = std::function<zub_core::build::AnyPiece(const Browser&)>;

std::optional<Browser> the_browser;

// The chrome's pieces in a window of their own: the address field, the page
// area with the suggestion list over it, and the find bar below while the tab finds.
zub_core::build::AnyPiece chrome_window(PageFn page)
{
    return zub_core::build::AnyPiece(zub_core::build::PieceFn([page](zub_core::build::BuildCx& cx) {
        Browser b = Browser::create();
        for (const auto& id : b.tabs.tabs.get_untracked())
            b.make_tab(id);
        the_browser = b;
        using zub_pieces::containers::column;
        using zub_pieces::containers::zstack;
        auto layer = structure::when([b] { return b.omnibox.showing(); }, [b] { return chrome::suggestions(b); });
        auto content = deco::Decorated(zstack(page(b), std::move(layer)).align(zub_pieces::containers::Alignment::Top)).grow(deco::GrowAxis::Both);
        auto find = structure::when(
            [b] {
                auto t = b.current();
                return t && t->finding.get();
            },
            [b] { return chrome::find_bar(b); });
        auto window = column(deco::Decorated(chrome::address_field(b)).padding(zub_geometry::Insets { 6, 10, 6, 10 }), std::move(content), std::move(find));
        return zub_core::build::build(std::move(window), cx);
    }));
}

// One run per process, as CTest runs these tests: the main-thread task
// executor shuts down with the first run's loop, and a later run's tasks
// would never be polled.
void run_window(PageFn page, std::function<void()> body)
{
    auto options = res::window_options();
    options.width = 900;
    options.height = 600;
    // As the browser starts: its catalogs, its locale and its title come with the options.
    webkitgtk_test::run_app([page] { return chrome_window(page); }, std::move(body), std::move(options), zub::launch);
    the_browser.reset();
}

zub_core::build::AnyPiece empty_page(const Browser&)
{
    return deco::Decorated(zub_pieces::leaves::spacer()).grow(deco::GrowAxis::Both).any();
}

GtkWidget* named(GtkWidget* w, std::string_view name)
{
    if (name == gtk_widget_get_name(w))
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = named(c, name))
            return f;
    return nullptr;
}

GtkWidget* window_widget()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWidget* found = nullptr;
    if (g_list_model_get_n_items(toplevels) > 0) {
        found = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, 0));
        g_object_unref(found);
    }
    return found;
}

// The widget of an element id in the window, when it is on screen.
GtkWidget* element(std::string_view id)
{
    GtkWidget* w = window_widget();
    GtkWidget* e = w ? named(w, id) : nullptr;
    return e && gtk_widget_get_mapped(e) ? e : nullptr;
}

GtkEditable* editable_of(GtkWidget* w)
{
    if (!w)
        return nullptr;
    if (GTK_IS_EDITABLE(w))
        return GTK_EDITABLE(w);
    GtkWidget* entry = display::find_widget(w, GTK_TYPE_EDITABLE);
    return entry ? GTK_EDITABLE(entry) : nullptr;
}

std::string text_of(std::string_view id)
{
    GtkEditable* e = editable_of(element(id));
    return e ? gtk_editable_get_text(e) : std::string("<none>");
}

std::string label_text(GtkWidget* w)
{
    if (!w)
        return "<none>";
    GtkWidget* label = GTK_IS_LABEL(w) ? w : display::find_widget(w, GTK_TYPE_LABEL);
    return label ? zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(label))) : std::string("<none>");
}

// Where a widget lies in the window.
graphene_rect_t bounds(GtkWidget* w)
{
    graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    if (w && !gtk_widget_compute_bounds(w, window_widget(), &r))
        r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    return r;
}

// The keyboard focus is on the widget or inside it (an entry focuses its text child).
bool holds_focus(GtkWidget* w)
{
    GtkWidget* focus = w ? gtk_root_get_focus(gtk_widget_get_root(w)) : nullptr;
    return focus && (focus == w || gtk_widget_is_ancestor(focus, w));
}

void press(unsigned long keysym)
{
    ASSERT_TRUE(display::press_keys({ keysym }));
    display::pump_for(60ms);
}

void click_on(GtkWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(display::click(w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w) / 2.0));
    display::pump_for(100ms);
}

std::string shot(const std::string& name)
{
    std::string path = std::string(ZUBAPP_SHOT_DIR) + "/" + name + ".png";
    return display::save_screen_png(path) ? path : std::string();
}

// The vertical line of screen pixels through the middle of `from`, from its
// top to the bottom of `to`, and `below` pixels further.
struct ScreenLine {
    std::vector<std::array<int, 3>> over; // from the top of `from` to the bottom of `to`
    std::vector<std::array<int, 3>> under; // the `below` pixels after that
};

std::optional<ScreenLine> screen_line(GtkWidget* from, GtkWidget* to, int below)
{
    auto top = display::screen_point(from, gtk_widget_get_width(from) / 2.0, 0);
    auto bottom = display::screen_point(to, gtk_widget_get_width(to) / 2.0, gtk_widget_get_height(to));
    auto screen = display::read_screen();
    if (!top || !bottom || !screen || (*bottom)[1] <= (*top)[1])
        return std::nullopt;
    ScreenLine line;
    for (int y = (*top)[1]; y < (*bottom)[1]; ++y)
        line.over.push_back(screen->at((*top)[0], y));
    for (int y = (*bottom)[1]; y < (*bottom)[1] + below; ++y)
        line.under.push_back(screen->at((*top)[0], y));
    return line;
}

zub_async::Task<void> evaluation(zub_piece_webview::JsHandle js, std::string script, std::shared_ptr<std::optional<std::string>> out)
{
    auto eval = js.eval(script);
    auto result = co_await eval;
    *out = result.is_ok() ? result.value() : std::string("<error>");
}

// The JSON of a script's value in the page, or "<error>".
std::string evaluate(const zub_piece_webview::JsHandle& js, std::string script)
{
    auto out = std::make_shared<std::optional<std::string>>();
    zub_core::present::task(evaluation(js, std::move(script), out));
    display::pump_until([&] { return out->has_value(); }, 5s);
    return out->value_or("<none>");
}

void record_visits(const std::string& url, const std::string& title, int visits)
{
    auto done = store::write<bool>([=](store::ModelContainer& c) -> store::DbResult<bool> {
                    for (int i = 0; i < visits; ++i)
                        ZUB_TRY(store::record_visit(c, url, title, true, clock::now_ms() - 60'000 + i));
                    return true;
                }).wait();
    ASSERT_TRUE(done.is_ok()) << done.error().display();
}

} // namespace

TEST(AddressFieldGui, TypingShowsSuggestionsAndTheKeysActOnThem)
{
    // The engine's suggestions come from a rule of the test's own.
    zub_part_http::Simulation sim;
    sim.handle([](std::string_view, std::string_view url) { return url.starts_with("https://duckduckgo.com/ac/"); },
               [](const zub_part_http::Prepared&) -> zub_base::Result<zub_part_http::Reply, zub_part_http::HttpError> {
                   return zub_part_http::Reply::of(200, R"(["exa",["exact change","exam timetable"]])");
               });
    zub_part_http::Session::global().set_simulation(sim);

    run_window(empty_page, [&] {
        record_visits("https://example.com/", "Example Domain", 6);
        record_visits("https://example.net/exams", "Exam notes", 2);
        GtkWidget* window = window_widget();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(display::pump_until([&] { return gtk_widget_get_mapped(window); }));
        ASSERT_TRUE(display::wait_for_frame(window));
        const Browser& b = *the_browser;
        const auto& omnibox = b.omnibox;

        GtkWidget* field = element("address");
        ASSERT_NE(field, nullptr) << "the field carries its element id";
        click_on(field);
        ASSERT_TRUE(display::pump_until([&] { return omnibox.editing.get_untracked(); })) << "the click focuses the field";
        for (unsigned long k : { XK_e, XK_x, XK_a })
            press(k);

        // The library answers with the inline completion; the engine's rows follow its pause.
        ASSERT_TRUE(display::pump_until(
            [&] {
                return omnibox.inline_completion.get_untracked().has_value() && !omnibox.remote.get_untracked().empty()
                    && element("suggestion:0") != nullptr;
            },
            10s))
            << "typed: " << omnibox.typed.get_untracked() << ", rows " << omnibox.rows.get_untracked().size();
        EXPECT_EQ(omnibox.typed.get_untracked(), "exa");
        auto completion = *omnibox.inline_completion.get_untracked();
        EXPECT_EQ(completion.text, "example.com");
        ASSERT_TRUE(display::pump_until([&] { return text_of("address") == completion.text; })) << text_of("address");
        int start = -1, end = -1;
        ASSERT_TRUE(display::pump_until([&] {
            GtkEditable* e = editable_of(element("address"));
            return e && gtk_editable_get_selection_bounds(e, &start, &end) && start == 3;
        }));
        EXPECT_EQ(start, 3) << "the completed part is selected";
        EXPECT_EQ(end, 11);

        // The rows lie under the field, one per controller row.
        auto rows = omnibox.rows.get_untracked();
        ASSERT_GE(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_NE(element("suggestion:" + std::to_string(i)), nullptr) << i;
        GtkWidget* bar = element("address_bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_GE(bounds(element("suggestion:0")).origin.y, bounds(bar).origin.y + bounds(bar).size.height - 1);
        bool suggested = false;
        for (const auto& r : rows)
            if (const auto* s = std::get_if<Row::Search>(&r.value); s && s->suggested && s->text == "exact change")
                suggested = true;
        EXPECT_TRUE(suggested) << "the engine's suggestion is a row";
        std::uint64_t asked = 0;
        for (const auto& r : sim.requests())
            if (r.url.starts_with("https://duckduckgo.com/ac/") && r.url.find("exa") != std::string::npos)
                asked += r.count;
        EXPECT_GE(asked, 1u) << "the engine was asked for the typed text";
        ASSERT_TRUE(display::wait_for_frame(window));
        // The panel holds every row: down the middle of the rows, where no
        // text is, nothing but the panel's fill until the last row ends, and
        // its outline just below that. The panel's own surface takes the new
        // rows' size a frame or two after they are laid out, so its screen is
        // read until it holds them (or the wait ends and the check below fails).
        {
            auto read_line = [&] {
                return screen_line(element("suggestion:0"), element("suggestion:" + std::to_string(rows.size() - 1)),
                                   16);
            };
            auto holds_every_row = [](const std::optional<ScreenLine>& l) {
                return l && std::all_of(l->over.begin(), l->over.end(), [&](const auto& rgb) {
                           return rgb == l->over.front();
                       });
            };
            std::optional<ScreenLine> line;
            display::pump_until([&] { return holds_every_row(line = read_line()); });
            ASSERT_TRUE(line.has_value());
            const auto fill = line->over.front();
            for (std::size_t y = 0; y < line->over.size(); ++y)
                ASSERT_EQ(line->over[y], fill) << "the panel's edge crosses the rows " << y << " px below the first row's top";
            EXPECT_TRUE(std::any_of(line->under.begin(), line->under.end(), [&](const auto& rgb) { return rgb != fill; }))
                << "the panel's outline runs under the last row";
        }
        EXPECT_FALSE(shot("address-suggestions").empty());

        // Down highlights the first row and shows its text; Up clears it and
        // brings the completion back.
        press(XK_Down);
        EXPECT_EQ(omnibox.highlighted.get_untracked(), std::optional<std::size_t>(0));
        EXPECT_EQ(text_of("address"), browser::row_text(rows[0]));
        press(XK_Down);
        EXPECT_EQ(omnibox.highlighted.get_untracked(), std::optional<std::size_t>(1));
        EXPECT_EQ(text_of("address"), browser::row_text(rows[1]));
        ASSERT_TRUE(display::wait_for_frame(window));
        EXPECT_FALSE(shot("address-highlighted").empty());
        press(XK_Up);
        press(XK_Up);
        EXPECT_EQ(omnibox.highlighted.get_untracked(), std::nullopt);
        EXPECT_EQ(text_of("address"), completion.text) << "no highlight: the completion again";

        // Escape closes the rows and puts back exactly what was typed.
        press(XK_Escape);
        EXPECT_TRUE(display::pump_until([&] { return element("suggestion:0") == nullptr; })) << "the list goes";
        EXPECT_TRUE(omnibox.editing.get_untracked());
        EXPECT_EQ(text_of("address"), "exa");

        // Typing on brings rows back; Enter loads the highlighted one.
        press(XK_m);
        ASSERT_TRUE(display::pump_until([&] { return element("suggestion:0") != nullptr && !omnibox.remote.get_untracked().empty(); }, 10s));
        rows = omnibox.rows.get_untracked();
        std::optional<std::size_t> page;
        for (std::size_t i = 0; i < rows.size() && !page; ++i)
            if (const auto* p = std::get_if<Row::Page>(&rows[i].value); p && p->url == "https://example.net/exams")
                page = i;
        std::string listed;
        for (const auto& r : rows)
            listed += browser::row_text(r) + " | ";
        ASSERT_TRUE(page.has_value()) << "the history page of the library is a row: " << listed;
        for (std::size_t i = 0; i <= *page; ++i)
            press(XK_Down);
        EXPECT_EQ(omnibox.highlighted.get_untracked(), page);
        press(XK_Return);
        ASSERT_TRUE(display::pump_until([&] { return !omnibox.editing.get_untracked(); }));
        EXPECT_EQ(b.current_untracked()->url.get_untracked(), "https://example.net/exams") << "Enter loads the chosen address";
        EXPECT_TRUE(display::pump_until([&] { return element("suggestion:0") == nullptr; }));
        EXPECT_TRUE(display::pump_until([&] { return text_of("address") == "example.net"; })) << "at rest, the short form: " << text_of("address");
    });
    zub_part_http::Session::global().set_simulation(std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("ZUB_DATA_DIR")) / "library.db")) << "the visits lived in library.db";
}

TEST(FindBarGui, SearchingAPageCountsItsMatches)
{
    // The tab's page in its page view, as the window shows it.
    PageFn page = [](const Browser& b) {
        // A tab has its web view once it is live; the web view loads its address then.
        auto keyed = structure::keyed(
            [b] {
                auto t = b.current();
                return t && t->live.get() ? std::optional<std::uint64_t>(t->id) : std::nullopt;
            },
            [b](std::uint64_t) { return chrome::page_view(b, *b.current_untracked()); });
        return deco::Decorated(std::move(keyed)).grow(deco::GrowAxis::Both).any();
    };
    run_window(page, [&] {
        GtkWidget* window = window_widget();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(display::pump_until([&] { return gtk_widget_get_mapped(window); }));
        const Browser& b = *the_browser;
        auto tab = *b.current_untracked();

        chrome::open_find(b);
        display::pump_for(100ms);
        EXPECT_EQ(element("find_bar"), nullptr) << "the start page has nothing to find in";

        webkitgtk_test::Server server;
        server.page("/find.html", "<html><head><title>Find</title></head><body><p>xAbyaB</p></body></html>");
        tab.load(server.url("/find.html"));
        // Until the page's text is there, a search would find nothing.
        std::string seen;
        ASSERT_TRUE(display::pump_until([&] { return (seen = evaluate(tab.js, "document.body ? document.body.textContent : ''")) == "\"xAbyaB\""; }, 30s))
            << seen << " at " << tab.url.get_untracked();
        // A finished load closes the bar: the page has loaded before it opens.
        ASSERT_TRUE(display::pump_until([&] { return !tab.progress.get_untracked().loading; }, 30s));
        display::pump_for(1000ms);
        chrome::open_find(b);
        ASSERT_TRUE(display::pump_until([&] { return element("find_bar") != nullptr && element("find_field") != nullptr; }));
        ASSERT_TRUE(display::pump_until([&] { return holds_focus(element("find_field")); }))
            << "the field takes the focus";
        EXPECT_EQ(label_text(element("find_count")), "") << "no query, no count";

        press(XK_a);
        press(XK_b);
        ASSERT_TRUE(display::pump_until([&] { return label_text(element("find_count")) == "1 of 2"; }, 20s))
            << label_text(element("find_count"));
        EXPECT_EQ(tab.find_query.get_untracked(), "ab");
        EXPECT_EQ(tab.find_matches.get_untracked(), (std::pair<std::uint32_t, std::uint32_t> { 1, 2 }));
        // "1 of 2" also answers the "a" typed first: the screenshot waits for
        // the page to mark "ab", then for it to paint that mark.
        const std::string current = "(function(){var m=document.querySelector('mark.current');return m?m.textContent:'';})()";
        ASSERT_TRUE(display::pump_until([&] { return evaluate(tab.js, current) == "\"Ab\""; }, 20s)) << evaluate(tab.js, current);
        // The page's own word that the current match is styled as one, not a
        // pixel of a paint that may come late.
        const std::string painted = "(function(){var m=document.querySelector('mark.current');"
                                    "return m?getComputedStyle(m).backgroundColor+' '+m.getBoundingClientRect().width:'';})()";
        std::string style;
        EXPECT_TRUE(display::pump_until([&] { return (style = evaluate(tab.js, painted)).starts_with("\"rgb(255, 150, 50) ") && style != "\"rgb(255, 150, 50) 0\""; }, 20s))
            << "the current match is marked: " << style;
        ASSERT_TRUE(display::wait_for_frame(window));
        EXPECT_FALSE(shot("find-bar").empty());

        press(XK_Return);
        EXPECT_TRUE(display::pump_until([&] { return label_text(element("find_count")) == "2 of 2"; })) << "Enter goes to the next match";
        press(XK_Down);
        EXPECT_TRUE(display::pump_until([&] { return label_text(element("find_count")) == "1 of 2"; })) << "and wraps to the first";
        press(XK_Up);
        EXPECT_TRUE(display::pump_until([&] { return label_text(element("find_count")) == "2 of 2"; })) << "Up wraps to the last";

        press(XK_z);
        EXPECT_TRUE(display::pump_until([&] { return label_text(element("find_count")) == "Not found"; }));
        GtkWidget* next = element("find_next");
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(display::pump_until([&] { return !gtk_widget_get_sensitive(next); })) << "no match disables the arrows";

        press(XK_Escape);
        EXPECT_TRUE(display::pump_until([&] { return element("find_bar") == nullptr; })) << "Escape closes the bar";
        EXPECT_EQ(tab.find_query.get_untracked(), "");
        EXPECT_TRUE(display::pump_until([&] { return evaluate(tab.js, "document.querySelectorAll('mark').length") == "0"; }))
            << "closing removes the marks";
        chrome::open_find(b);
        ASSERT_TRUE(display::pump_until([&] { return element("find_field") != nullptr; }));
        EXPECT_EQ(text_of("find_field"), "") << "reopening shows an empty field";
        EXPECT_EQ(label_text(element("find_count")), "");
    });
}
