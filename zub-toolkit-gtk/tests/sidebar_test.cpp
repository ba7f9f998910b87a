// The navigation sidebar: rows and headers, selection reports, the drop
// rules as tables, drags under the pointer, badges, icon sizes and the
// progress ring; and the navigation host showing it for presentation 3.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "lists/sidebar.hpp"
#include "nav.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using sidebar::DropPoint;
using sidebar::NavRow;
using sidebar::SidebarDrop;
using testing::pump_until;
using zub_spec::NodeId;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using Kind = SidebarDrop::Kind;

constexpr NodeId MENU = NodeId::from_parts(1, 62);

NavRow item(std::size_t i) { return { false, i }; }
NavRow header(std::size_t i) { return { true, i }; }

TEST(SidebarRules, RowsPutAHeaderBeforeEveryItemThatOpensASection)
{
    EXPECT_EQ(sidebar::build_rows(3, { std::nullopt, std::string("Later") }),
              (std::vector<NavRow> { item(0), header(1), item(1), item(2) }));
    EXPECT_EQ(sidebar::build_rows(2, {}), (std::vector<NavRow> { item(0), item(1) }));
    EXPECT_EQ(sidebar::build_rows(1, { std::string("All") }), (std::vector<NavRow> { header(0), item(0) }));
}

TEST(SidebarRules, ReorderKeepsARowInsideItsRunOfMovableRows)
{
    // A, B movable; C fixed; D movable.
    std::vector<NavRow> rows { item(0), item(1), item(2), item(3) };
    std::vector<bool> movable { true, true, false, true };
    std::vector<bool> sorted;
    sidebar::DragRules rules { rows, movable, sorted, false };
    struct Case {
        std::size_t from;
        DropPoint at;
        Kind kind;
        std::size_t at_item;
        std::size_t t;
        const char* why;
    };
    for (const Case& c : std::vector<Case> {
             { 0, { std::nullopt, 3 }, Kind::Reorder, 1, 2, "after C: clamped before C, B's place" },
             { 0, { std::nullopt, 0 }, Kind::NoMove, 0, 0, "its own gap" },
             { 0, { std::nullopt, 1 }, Kind::NoMove, 0, 1, "the gap after itself" },
             { 1, { std::nullopt, 0 }, Kind::Reorder, 0, 0, "B before A" },
             { 3, { std::nullopt, 0 }, Kind::NoMove, 0, 3, "D alone in its run" },
             { 2, { std::nullopt, 0 }, Kind::Refuse, 0, 0, "a fixed row" },
             { 7, { std::nullopt, 0 }, Kind::Refuse, 0, 0, "past the rows" },
             { 0, { std::int64_t { -1 }, -1 }, Kind::Reorder, 1, 2, "on the whole outline: the end, clamped" },
         }) {
        SidebarDrop d = sidebar::nav_drop(rules, c.from, c.at);
        EXPECT_EQ(d.kind, c.kind) << c.why;
        if (d.kind == Kind::Reorder) {
            EXPECT_EQ(d.at, c.at_item) << c.why;
        }
        if (d.kind != Kind::Refuse) {
            EXPECT_EQ(d.t, c.t) << c.why;
        }
    }
    // Across a header the run ends as well.
    std::vector<NavRow> sectioned { item(0), item(1), header(2), item(2), item(3) };
    std::vector<bool> all_movable { true, true, true, true };
    sidebar::DragRules across { sectioned, all_movable, sorted, false };
    EXPECT_EQ(sidebar::nav_drop(across, 3, { std::nullopt, 0 }).kind, Kind::NoMove) << "C cannot go above the header";
    EXPECT_EQ(sidebar::nav_drop(across, 0, { std::nullopt, 4 }).kind, Kind::Reorder);
    EXPECT_EQ(sidebar::nav_drop(across, 0, { std::nullopt, 4 }).at, 1u) << "A stops at the end of its run";
}

TEST(SidebarRules, RegroupMovesRowsBetweenSectionsUnderTheRules)
{
    // [H0] A B [H2] C D [H4] E(fixed)
    std::vector<NavRow> rows { header(0), item(0), item(1), header(2), item(2), item(3), header(4), item(4) };
    std::vector<bool> movable { true, true, true, true, false };
    std::vector<bool> sorted { false, true, false, false, false };
    sidebar::DragRules rules { rows, movable, sorted, true };
    struct Case {
        std::size_t from;
        DropPoint at;
        Kind kind;
        std::optional<std::size_t> before;
        std::size_t section;
        const char* why;
    };
    for (const Case& c : std::vector<Case> {
             { 1, { std::int64_t { 3 }, -1 }, Kind::Regroup, 2, 2, "onto a header: first in its section" },
             { 1, { std::nullopt, 6 }, Kind::Regroup, std::nullopt, 2, "the end of C's section" },
             { 4, { std::nullopt, 2 }, Kind::Regroup, 1, 0, "C before B" },
             { 2, { std::nullopt, 1 }, Kind::Refuse, std::nullopt, 0, "a sorted row within its own section" },
             { 1, { std::nullopt, 8 }, Kind::Refuse, std::nullopt, 0, "a section held by a fixed row" },
             { 1, { std::nullopt, 0 }, Kind::Refuse, std::nullopt, 0, "above the first header" },
             { 1, { std::nullopt, 2 }, Kind::NoMove, std::nullopt, 0, "its own place" },
             { 7, { std::nullopt, 2 }, Kind::Refuse, std::nullopt, 0, "a fixed row cannot be dragged" },
             { 3, { std::nullopt, 2 }, Kind::Refuse, std::nullopt, 0, "a header cannot be dragged" },
         }) {
        SidebarDrop d = sidebar::nav_drop(rules, c.from, c.at);
        EXPECT_EQ(d.kind, c.kind) << c.why;
        if (d.kind == Kind::Regroup) {
            EXPECT_EQ(d.before, c.before) << c.why;
            EXPECT_EQ(d.section, c.section) << c.why;
        }
    }
    // An empty section takes nothing.
    std::vector<NavRow> empty { header(0), item(0), header(1), header(1) };
    std::vector<bool> one { true, true };
    sidebar::DragRules with_empty { empty, one, sorted, true };
    EXPECT_EQ(sidebar::nav_drop(with_empty, 1, { std::nullopt, 3 }).kind, Kind::Refuse);
}

TEST(SidebarLook, BadgesIconSidesAndRingGeometry)
{
    EXPECT_EQ(sidebar::badge_points(13), 11);
    EXPECT_EQ(sidebar::badge_points(10), 9);
    EXPECT_EQ(sidebar::icon_side(16, 0.5), 32) << "half the canvas: twice the glyph";
    EXPECT_EQ(sidebar::icon_side(16, 0.1), 64) << "a fill below 0.25 counts as 0.25";
    EXPECT_EQ(sidebar::icon_side(16, 1), 16);

    // A 64 × 64 bitmap whose opaque square covers the middle half.
    std::vector<unsigned char> px(64 * 64 * 4, 0);
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            px[(y * 64 + x) * 4 + 3] = 255;
    EXPECT_DOUBLE_EQ(sidebar::icon_fill(px.data(), 64, 64, 256, 16, 16), 0.5);
    px.assign(px.size(), 10); // alpha below 25 everywhere: nothing counts
    EXPECT_DOUBLE_EQ(sidebar::icon_fill(px.data(), 64, 64, 256, 16, 16), 1.0);
    EXPECT_DOUBLE_EQ(sidebar::icon_fill(px.data(), 64, 64, 100, 16, 16), 1.0) << "a row shorter than its pixels";

    struct Case {
        double w, h, side, cx, cy, diameter;
    };
    for (const Case& c : std::vector<Case> { { 20, 16, 16, 10, 8, 13 }, { 2, 2, 2, 1, 1, 0 }, { 24, 24, 24, 12, 12, 21 } }) {
        auto g = sidebar::ring_geometry(c.w, c.h);
        EXPECT_EQ(g.side, c.side);
        EXPECT_EQ(g.center_x, c.cx);
        EXPECT_EQ(g.center_y, c.cy);
        EXPECT_EQ(g.diameter, c.diameter) << c.w << " × " << c.h;
    }
}

class Sidebar : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 320, 360);
        ASSERT_TRUE(root);
        gtk.set_event_sink(log.sink());
    }
    void TearDown() override { gtk.set_event_sink(nullptr); }

    GtkWidget* make(props::NavMenuProps p)
    {
        menu = gtk.realize("zub.nav_menu", p, MENU);
        gtk.insert(root, menu, 0);
        gtk.set_frame(menu, { 0, 0, 320, 360 }, nullptr);
        GtkWidget* w = testing::widget(menu);
        EXPECT_TRUE(testing::wait_for_frame(w));
        return w;
    }
    void patch(props::NavMenuPatch p) { gtk.update(menu, "zub.nav_menu", p, nullptr); }
    template <class T>
    std::vector<T> all() const
    {
        return log.all<T>(MENU);
    }
    bool click_row(GtkWidget* w, std::size_t row)
    {
        GtkWidget* r = sidebar::sidebar_row(w, row);
        return r && testing::click(r, 60, gtk_widget_get_height(r) / 2.0);
    }
    std::array<double, 2> in_list(GtkWidget* w, std::size_t row, double fraction)
    {
        GtkWidget* r = sidebar::sidebar_row(w, row);
        graphene_point_t in = GRAPHENE_POINT_INIT(60, static_cast<float>(gtk_widget_get_height(r) * fraction));
        graphene_point_t out {};
        EXPECT_TRUE(gtk_widget_compute_point(r, sidebar::sidebar_view(w).list, &in, &out));
        return { out.x, out.y };
    }

    Gtk gtk;
    zub_spec::Handle root;
    zub_spec::Handle menu;
    testing::EventLog log;
};

props::NavMenuProps abc()
{
    props::NavMenuProps p;
    p.labels = { "Alpha", "Beta", "Gamma" };
    p.sections = { std::nullopt, std::string("More") };
    p.icons = { std::string("folder-symbolic"), std::nullopt, std::string("user-trash-symbolic") };
    p.badges = { std::string("12"), std::nullopt, std::nullopt };
    p.selected = 0;
    return p;
}

TEST_F(Sidebar, HeadersTakeNoSelectionAndChosenItemsAreReportedByIndex)
{
    GtkWidget* w = make(abc());
    auto view = sidebar::sidebar_view(w);
    EXPECT_EQ(view.titles, (std::vector<std::string> { "Alpha", "More", "Beta", "Gamma" }));
    EXPECT_EQ(view.selected_row, 0u);
    EXPECT_TRUE(all<ev::Selected>().empty()) << "the selection at creation is not reported";
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/sidebar.png"));

    ASSERT_TRUE(click_row(w, 1));
    testing::pump_for(150ms);
    EXPECT_EQ(sidebar::sidebar_view(w).selected_row, 0u) << "a header cannot be selected";
    EXPECT_TRUE(all<ev::Selected>().empty());
    ASSERT_TRUE(click_row(w, 3));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Selected>().empty(); }));
    EXPECT_EQ(all<ev::Selected>().back().index, 2u) << "Gamma is item 2";

    patch({ props::NavMenuPatch::Select { 1 } });
    EXPECT_EQ(sidebar::sidebar_view(w).selected_row, 2u);
    props::NavMenuProps next = abc();
    next.labels = { "Alpha", "Beta", "Gamma", "Delta" };
    next.selected = 3;
    patch({ props::NavMenuPatch::Items { next, std::nullopt } });
    EXPECT_EQ(sidebar::sidebar_view(w).selected_row, 4u);
    EXPECT_EQ(all<ev::Selected>().size(), 1u) << "patches change the selection without a report";
    EXPECT_EQ(gtk.measure(menu, "zub.nav_menu", {}).height, 4 * 32 + 12);
}

TEST_F(Sidebar, ARowDragsWithinItsRunAndNotAcrossAHeader)
{
    props::NavMenuProps p;
    p.labels = { "Inbox", "Drafts", "Sent", "Archive" };
    p.sections = { std::nullopt, std::nullopt, std::string("Folders") };
    p.movable = { true, true, true, true };
    GtkWidget* w = make(p); // rows: Inbox, Drafts, [Folders], Sent, Archive
    GtkWidget* list = sidebar::sidebar_view(w).list;

    ASSERT_TRUE(testing::drag(list, in_list(w, 0, 0.5), in_list(w, 1, 0.8), 12));
    ASSERT_TRUE(pump_until([&] { return !all<ev::RowMoved>().empty(); }));
    EXPECT_EQ(all<ev::RowMoved>()[0], (ev::RowMoved { 0, 1 })) << "Inbox takes Drafts' place";

    // Sent dragged up past the header stays in its run: nothing moves.
    ASSERT_TRUE(testing::drag(list, in_list(w, 3, 0.5), in_list(w, 0, 0.3), 12));
    testing::pump_for(300ms);
    EXPECT_EQ(all<ev::RowMoved>().size(), 1u);
    EXPECT_TRUE(all<ev::RowRegrouped>().empty());
}

TEST_F(Sidebar, RegroupDropsReportTheSectionAndTheRowBefore)
{
    props::NavMenuProps p;
    p.labels = { "One", "Two", "Three" };
    p.sections = { std::string("First"), std::nullopt, std::string("Second") };
    p.movable = { true, true, true };
    p.regroup = true;
    GtkWidget* w = make(p); // rows: [First], One, Two, [Second], Three
    GtkWidget* list = sidebar::sidebar_view(w).list;
    ASSERT_TRUE(testing::drag(list, in_list(w, 1, 0.5), in_list(w, 3, 0.5), 12));
    ASSERT_TRUE(pump_until([&] { return !all<ev::RowRegrouped>().empty(); }));
    // Onto the header: first in its section, before Three.
    EXPECT_EQ(all<ev::RowRegrouped>()[0], (ev::RowRegrouped { 2, 0, 2 }));
}

TEST_F(Sidebar, TheProgressRingFollowsTheItemsProgress)
{
    GtkWidget* w = make(abc());
    GtkWidget* icon = sidebar::sidebar_icon(w, 0);
    ASSERT_TRUE(icon);
    using K = props::ItemProgress::Kind;
    patch({ props::NavMenuPatch::Progress { { { 0, K::Fraction, 1.7 }, { 2, K::Indeterminate, 0 } } } });
    EXPECT_TRUE(sidebar::ring_state(icon).shown);
    EXPECT_EQ(sidebar::ring_state(icon).end, 1.0) << "clamped to a full ring";
    EXPECT_FALSE(sidebar::ring_state(icon).spinning);
    GtkWidget* trash = sidebar::sidebar_icon(w, 3);
    ASSERT_TRUE(trash);
    EXPECT_TRUE(sidebar::ring_state(trash).spinning);
    EXPECT_EQ(sidebar::ring_state(trash).end, 0.25);
    ASSERT_TRUE(testing::wait_for_frame(w));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/sidebar-progress.png"));

    // From spinning to a fraction, and an item left out loses its ring.
    patch({ props::NavMenuPatch::Progress { { { 2, K::Fraction, -0.5 } } } });
    EXPECT_FALSE(sidebar::ring_state(icon).shown);
    EXPECT_FALSE(sidebar::ring_state(trash).spinning);
    EXPECT_EQ(sidebar::ring_state(trash).end, 0.0) << "a negative fraction is an empty ring";
    // An Items patch empties the progress.
    patch({ props::NavMenuPatch::Items { abc(), std::nullopt } });
    EXPECT_FALSE(sidebar::ring_state(sidebar::sidebar_icon(w, 3)).shown);

    // The badge is two points smaller than its title, at least 9.
    GtkWidget* badge = sidebar::sidebar_badge(w, 0);
    ASSERT_TRUE(badge);
    PangoAttrList* attrs = gtk_label_get_attributes(GTK_LABEL(badge));
    ASSERT_TRUE(attrs);
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    auto* size = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_SIZE));
    ASSERT_TRUE(size);
    const PangoFontDescription* font = pango_context_get_font_description(gtk_widget_get_pango_context(badge));
    double title = pango_font_description_get_size(font) / static_cast<double>(PANGO_SCALE);
    EXPECT_DOUBLE_EQ(size->value / static_cast<double>(PANGO_SCALE), std::max(title - 2, 9.0));
    pango_attr_iterator_destroy(it);
}

// The rows a list box holds as widgets, read without the sidebar's accessors,
// which would build them.
std::vector<std::string> row_widget_titles(GtkWidget* list)
{
    std::vector<std::string> titles;
    for (GtkWidget* row = gtk_widget_get_first_child(list); row; row = gtk_widget_get_next_sibling(row)) {
        if (!GTK_IS_LIST_BOX_ROW(row))
            continue;
        GtkWidget* label = testing::find_widget(row, GTK_TYPE_LABEL);
        titles.emplace_back(label ? gtk_label_get_text(GTK_LABEL(label)) : "");
    }
    return titles;
}

TEST_F(Sidebar, AHiddenSidebarBuildsItsRowsOnceShownWithTheLatestItemsAndSelection)
{
    menu = gtk.realize("zub.nav_menu", abc(), MENU);
    GtkWidget* w = testing::widget(menu);
    gtk_widget_set_visible(w, FALSE);
    gtk.insert(root, menu, 0);
    gtk.set_frame(menu, { 0, 0, 320, 360 }, nullptr);
    GtkWidget* list = testing::find_widget(w, GTK_TYPE_LIST_BOX);
    ASSERT_TRUE(list);
    EXPECT_TRUE(row_widget_titles(list).empty()) << "no row is built for a hidden list";

    props::NavMenuProps next = abc();
    next.labels = { "Alpha", "Beta", "Gamma", "Delta" };
    patch({ props::NavMenuPatch::Items { next, std::nullopt } });
    patch({ props::NavMenuPatch::Select { 3 } });
    EXPECT_TRUE(row_widget_titles(list).empty()) << "nor for its changes while hidden";

    gtk_widget_set_visible(w, TRUE);
    ASSERT_TRUE(testing::wait_for_frame(w));
    EXPECT_EQ(row_widget_titles(list), (std::vector<std::string> { "Alpha", "More", "Beta", "Gamma", "Delta" }));
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
    ASSERT_TRUE(selected);
    EXPECT_EQ(gtk_list_box_row_get_index(selected), 4) << "Delta, the item selected while hidden";
    EXPECT_TRUE(all<ev::Selected>().empty()) << "building the rows reports no selection";
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/sidebar-shown-late.png"));

    ASSERT_TRUE(click_row(w, 3));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Selected>().empty(); }));
    EXPECT_EQ(all<ev::Selected>().back().index, 2u) << "the late rows answer clicks";
}

TEST_F(Sidebar, PresentationThreeShowsTheSidebarAtCreationAndWhenPresented)
{
    for (props::NavPresentation start : { props::NavPresentation::Menu, props::NavPresentation::Stack }) {
        props::NavProps p;
        p.title = "Root";
        p.presentation = start;
        auto host = gtk.realize("zub.nav", p, NodeId::from_parts(1, 63));
        gtk.insert(root, host, 0);
        gtk.set_frame(host, { 0, 0, 320, 360 }, nullptr);
        auto side = gtk.realize("zub.nav_page", props::NavPageProps { "side", props::Pane::Sidebar },
                                NodeId::from_parts(1, 64));
        gtk.insert(host, side, 0);
        GtkWidget* hw = testing::widget(host);
        if (start == props::NavPresentation::Stack) {
            EXPECT_FALSE(nav_view(hw).sidebar_shown);
            gtk.update(host, "zub.nav", props::NavPatch { props::NavPatch::Present { props::NavPresentation::Menu } },
                       nullptr);
        }
        EXPECT_TRUE(nav_view(hw).sidebar_shown) << "presentation 3 from " << static_cast<int>(start);
        EXPECT_TRUE(gtk.toggle_sidebar(host)) << "and its sidebar can be toggled";
        EXPECT_FALSE(nav_view(hw).sidebar_shown);
        gtk.remove(root, host);
        gtk.release(host);
    }
}

} // namespace
} // namespace zub_toolkit_gtk
