// Native lists on GTK, driven through the toolkit with a list driver of the
// tests' own: recycling over many rows, selection, activation, section
// headers, drags that reorder, and reloads that keep rows by key.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_base/parse.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "lists/cells.hpp"
#include "lists/lists.hpp"
#include "list_support.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::NodeId;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

constexpr NodeId LIST = NodeId::from_parts(1, 60);

class Lists : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 480, 360);
        ASSERT_TRUE(root);
        gtk.set_event_sink(log.sink());
        rows.gtk = &gtk;
    }
    // The list goes as the engine lets it go, so that jobs it posted find it
    // released instead of calling into this fixture's rows once they are gone.
    void TearDown() override
    {
        gtk.set_event_sink(nullptr);
        if (list)
            gtk.release(list);
    }

    GtkWidget* make(props::ListProps p, std::size_t count, bool reorder = false)
    {
        for (std::size_t i = rows.titles.size(); i < count; ++i)
            rows.titles.push_back("Row " + std::to_string(i));
        list = gtk.realize("zub.list", p, LIST);
        gtk.insert(root, list, 0);
        gtk.set_frame(list, { 0, 0, 480, 360 }, nullptr);
        gtk.attach_list(list, rows.source(reorder));
        GtkWidget* w = testing::widget(list);
        EXPECT_TRUE(pump_until([&] { return lists::list_view(w).cells > 0 && lists::list_view(w).unbound == 0; }));
        EXPECT_TRUE(testing::wait_for_frame(w));
        return w;
    }
    void patch(props::ListPatch p) { gtk.update(list, "zub.list", p, nullptr); }
    template <class T>
    std::vector<T> all() const
    {
        return log.all<T>(LIST);
    }
    // The middle of a row's cell, in the list view's coordinates.
    std::optional<std::array<double, 2>> row_point(GtkWidget* w, std::size_t row, double fraction = 0.5)
    {
        GtkWidget* cell = lists::list_cell(w, row);
        if (!cell)
            return std::nullopt;
        graphene_point_t in = GRAPHENE_POINT_INIT(40, static_cast<float>(gtk_widget_get_height(cell) * fraction));
        graphene_point_t out;
        if (!gtk_widget_compute_point(cell, lists::list_view(w).view, &in, &out))
            return std::nullopt;
        return std::array<double, 2> { out.x, out.y };
    }

    Gtk gtk;
    zub_spec::Handle root;
    zub_spec::Handle list;
    testing::FakeRows rows;
    testing::EventLog log;
};

TEST_F(Lists, TenThousandRowsScrollWithAScreenfulOfRecycledCells)
{
    props::ListProps p;
    p.row_height = 30;
    GtkWidget* w = make(p, 10'000);
    auto shown = lists::list_view(w);
    EXPECT_EQ(shown.rows, 10'000u);
    // 360 points of 30-point rows: 12 rows shown, half a screen each side
    // bound ahead, and a screen each side before a row gives its content back.
    EXPECT_LE(shown.live, 12u + 2 * 12u + 2) << "only a screenful plus a margin is alive";
    EXPECT_GE(shown.live, 12u);
    // GTK 4.8's list view keeps up to 200 row widgets around its anchor, empty past the margin.
    EXPECT_LE(shown.cells, 210u);
    EXPECT_EQ(testing::cell_text(lists::list_cell(w, 0)), "Row 0");
    int first_binds = rows.binds;

    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w));
    constexpr std::size_t LIVE_LIMIT = 12 + 2 * 12 + 2;
    for (double target : { 1'000.0 * 30, 5'000.0 * 30, 9'990.0 * 30 }) {
        gtk_adjustment_set_value(adj, target);
        auto row = static_cast<std::size_t>(target / 30) + 2;
        ASSERT_TRUE(pump_until([&] {
            GtkWidget* cell = lists::list_cell(w, row);
            auto now = lists::list_view(w);
            return cell && now.unbound == 0 && now.live <= LIVE_LIMIT
                && testing::cell_text(cell) == "Row " + std::to_string(row);
        })) << "the rows at " << target << " show their own titles; " << lists::list_view(w).live << " rows live";
        EXPECT_LE(lists::list_view(w).cells, 210u);
        // The next jump comes after GTK has shown this one, as a user's scrolling would.
        ASSERT_TRUE(testing::wait_for_frame(w));
    }
    ASSERT_TRUE(testing::wait_for_frame(w));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/list-scrolled.png"));
    EXPECT_GT(rows.binds, first_binds + 20) << "scrolling binds the rows it shows";
    EXPECT_GT(rows.recycles, 0) << "rows that leave the view are recycled";
    // Every cell on screen shows the row GTK put it at.
    for (const auto& [cell, row] : rows.shown)
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(testing::widget(rows.labels[cell]))), rows.titles[row]);
}

TEST_F(Lists, ClicksSelectAndDoubleClicksActivateRowsButNotHeaders)
{
    rows.headers = { 0, 4 };
    props::ListProps p;
    p.row_height = 30;
    p.section_headers = true;
    p.activate_on_double_click = true;
    GtkWidget* w = make(p, 8);
    GtkWidget* view = lists::list_view(w).view;

    auto at = row_point(w, 2);
    ASSERT_TRUE(at);
    ASSERT_TRUE(testing::click(view, (*at)[0], (*at)[1]));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Selected>().empty(); }));
    EXPECT_EQ(all<ev::Selected>().back().index, 2u);

    // A header row cannot be selected: the selection stays where it was.
    auto header = row_point(w, 4);
    ASSERT_TRUE(header);
    testing::pump_for(600ms); // apart from the last click, so no double click
    ASSERT_TRUE(testing::click(view, (*header)[0], (*header)[1]));
    testing::pump_for(200ms);
    EXPECT_EQ(lists::list_view(w).selected, std::vector<std::size_t> { 2 });
    EXPECT_EQ(all<ev::Selected>().size(), 1u);

    auto five = row_point(w, 5);
    ASSERT_TRUE(five);
    testing::pump_for(600ms);
    ASSERT_TRUE(testing::click(view, (*five)[0], (*five)[1]));
    ASSERT_TRUE(testing::click(view, (*five)[0], (*five)[1]));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Activated>().empty(); }));
    EXPECT_EQ(all<ev::Activated>().back().row, 5u);

    // What the engine selects is not reported back; deselecting by the user is an empty selection.
    std::size_t reported = log.events.size();
    patch({ props::ListPatch::Select { { 6 } } });
    EXPECT_EQ(lists::list_view(w).selected, std::vector<std::size_t> { 6 });
    EXPECT_EQ(log.events.size(), reported);
    // A change of the selection that the backend did not make, such as a Ctrl-click, is reported.
    gtk_selection_model_unselect_item(gtk_list_view_get_model(GTK_LIST_VIEW(view)), 6);
    ASSERT_TRUE(pump_until([&] { return !all<ev::RowsSelected>().empty(); }));
    EXPECT_TRUE(all<ev::RowsSelected>().back().rows.empty());
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/list-headers.png"));
}

TEST_F(Lists, AMultipleSelectionReportsEveryRowAscending)
{
    props::ListProps p;
    p.row_height = 30;
    p.multiple = true;
    GtkWidget* w = make(p, 6);
    auto* model = gtk_list_view_get_model(GTK_LIST_VIEW(lists::list_view(w).view));
    gtk_selection_model_select_item(model, 4, FALSE);
    gtk_selection_model_select_item(model, 1, FALSE);
    ASSERT_FALSE(all<ev::RowsSelected>().empty());
    EXPECT_EQ(all<ev::RowsSelected>().back().rows, (std::vector<std::size_t> { 1, 4 }));
}

TEST_F(Lists, DraggingARowReordersThroughTheDriver)
{
    props::ListProps p;
    p.row_height = 30;
    p.reorderable = true;
    GtkWidget* w = make(p, 6, true);
    GtkWidget* view = lists::list_view(w).view;
    auto from = row_point(w, 1);
    auto to = row_point(w, 3, 0.8);
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(testing::drag(view, *from, *to, 12));
    ASSERT_TRUE(pump_until([&] { return !rows.commits.empty(); })) << "the drop reaches the driver";
    // Released in the lower half of row 3: the gap after it, which is row 3 once row 1 is out.
    EXPECT_EQ(rows.commits.front(), (std::pair<std::size_t, std::size_t> { 1, 3 }));

    // The driver's target decides: a refusal is no drop, a clamp moves the row elsewhere.
    struct Case {
        std::size_t from;
        double x, y;
        std::int64_t (*target)(std::size_t, std::size_t);
        std::int64_t expected;
        const char* why;
    };
    auto lower = [&](std::size_t row) { return (*row_point(w, row, 0.8))[1]; };
    auto upper = [&](std::size_t row) { return (*row_point(w, row, 0.2))[1]; };
    std::vector<Case> cases {
        { 0, 40, upper(0), [](std::size_t, std::size_t to) -> std::int64_t { return static_cast<std::int64_t>(to); }, 0,
          "its own gap: no move" },
        { 0, 40, lower(2), [](std::size_t, std::size_t to) -> std::int64_t { return static_cast<std::int64_t>(to); }, 2,
          "after row 2: row 2 once row 0 is out" },
        { 4, 40, upper(1), [](std::size_t, std::size_t to) -> std::int64_t { return static_cast<std::int64_t>(to); }, 1,
          "upwards: the row's own index" },
        { 1, 40, lower(4), [](std::size_t, std::size_t) -> std::int64_t { return -1; }, -1, "refused by the driver" },
        { 1, 40, lower(4), [](std::size_t, std::size_t) -> std::int64_t { return 2; }, 2, "clamped by the driver" },
        { 1, 40, 340, [](std::size_t, std::size_t to) -> std::int64_t { return static_cast<std::int64_t>(to); }, 5,
          "below the last row: the end" },
        { 9, 40, lower(2), [](std::size_t, std::size_t to) -> std::int64_t { return static_cast<std::int64_t>(to); }, -1,
          "a row past the end" },
    };
    for (const auto& c : cases) {
        rows.target = c.target;
        EXPECT_EQ(lists::list_drop_row(w, c.from, c.x, c.y), c.expected) << c.why;
    }
}

// A sideways drag on a row slides in the actions of the edge it leaves; let
// go past half their width they stay, and an action runs once and closes them.
TEST_F(Lists, ASwipeRevealsTheRowsActionsAndOneRunsThroughTheDriver)
{
    std::vector<std::pair<std::size_t, bool>> asked;
    std::vector<std::tuple<std::size_t, bool, std::size_t>> performed;
    auto source = [&] {
        zub_spec::ListSource s = rows.source();
        s.swipe_actions = [&](std::size_t row, bool trailing) {
            asked.emplace_back(row, trailing);
            std::vector<zub_spec::ListSwipeAction> out;
            if (row == 3)
                return out; // a row without actions
            if (trailing) {
                out.push_back({ std::nullopt, "Archive", 0, 255 });
                out.push_back({ zub_geometry::Color { 0.8, 0.1, 0.1, 1 }, "Delete", 1, 255 });
            } else {
                out.push_back({ std::nullopt, "Pin", 0, 255 });
            }
            return out;
        };
        s.swipe_perform
            = [&](std::size_t row, bool trailing, std::size_t i) { performed.emplace_back(row, trailing, i); };
        return s;
    };
    props::ListProps p;
    p.row_height = 40;
    GtkWidget* w = make(p, 6);
    gtk.attach_list(list, source());
    ASSERT_TRUE(pump_until([&] { return lists::list_view(w).unbound == 0 && lists::list_cell(w, 1) != nullptr; }));
    ASSERT_TRUE(testing::wait_for_frame(w));
    GtkWidget* view = lists::list_view(w).view;
    auto strip_of = [&](std::size_t row) -> GtkWidget* {
        GtkWidget* cell = lists::list_cell(w, row);
        GtkWidget* overlay = cell ? gtk_widget_get_parent(cell) : nullptr;
        for (GtkWidget* c = overlay ? gtk_widget_get_first_child(overlay) : nullptr; c;
             c = gtk_widget_get_next_sibling(c))
            if (g_strcmp0(gtk_widget_get_name(c), "zub.list.swipe") == 0)
                return c;
        return nullptr;
    };
    auto swipe = [&](std::size_t row, double dx, double dy = 0) {
        auto at = row_point(w, row);
        ASSERT_TRUE(at);
        std::array<double, 2> from { 300, (*at)[1] };
        ASSERT_TRUE(testing::drag(view, from, { from[0] + dx, from[1] + dy }, 16));
        testing::pump_for(100ms);
    };

    // Too short: the actions slide back out.
    swipe(1, -20);
    EXPECT_EQ(strip_of(1), nullptr);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), (std::pair<std::size_t, bool> { 1, true }));
    // Up and down is no swipe: no actions are asked for.
    std::size_t asks = asked.size();
    swipe(2, -10, 60);
    EXPECT_EQ(asked.size(), asks);
    // A row without actions shows none.
    swipe(3, -200);
    EXPECT_EQ(strip_of(3), nullptr);
    EXPECT_EQ(asked.back(), (std::pair<std::size_t, bool> { 3, true }));

    // Far enough towards the leading edge: the trailing actions stay.
    swipe(1, -200);
    GtkWidget* strip = strip_of(1);
    ASSERT_TRUE(strip);
    ASSERT_TRUE(testing::wait_for_frame(w));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/list-swipe.png"));
    GtkWidget* cell = lists::list_cell(w, 1);
    graphene_rect_t shown;
    ASSERT_TRUE(gtk_widget_compute_bounds(strip, cell, &shown));
    EXPECT_NEAR(shown.origin.x + shown.size.width, gtk_widget_get_width(cell), 1) << "at the trailing edge";
    EXPECT_GT(shown.origin.x, 0);
    EXPECT_TRUE(performed.empty());
    GtkWidget* del = nullptr;
    for (GtkWidget* b = gtk_widget_get_first_child(strip); b; b = gtk_widget_get_next_sibling(b))
        if (testing::cell_text(b) == "Delete")
            del = b;
    ASSERT_TRUE(del);
    ASSERT_TRUE(testing::click_center(del));
    ASSERT_TRUE(pump_until([&] { return !performed.empty(); }));
    EXPECT_EQ(performed, (std::vector<std::tuple<std::size_t, bool, std::size_t>> { { 1, true, 1 } }));
    EXPECT_EQ(strip_of(1), nullptr) << "an action closes the actions";

    // The other way the leading actions; a swipe on another row closes them.
    swipe(0, 200);
    ASSERT_TRUE(strip_of(0));
    EXPECT_EQ(asked.back(), (std::pair<std::size_t, bool> { 0, false }));
    swipe(2, -200);
    EXPECT_EQ(strip_of(0), nullptr);
    EXPECT_TRUE(strip_of(2));
    EXPECT_EQ(performed.size(), 1u);
}

TEST_F(Lists, AReloadKeepsTheSelectionByKeyAndAReorderKeepsTheRowWidgets)
{
    props::ListProps p;
    p.row_height = 30;
    GtkWidget* w = make(p, 5);
    patch({ props::ListPatch::Select { { 3 } } });
    GtkWidget* three = lists::list_cell(w, 3);
    GtkWidget* one = lists::list_cell(w, 1);

    // Rows 1 and 3 swap places: each keeps its widget, the selection follows row 3.
    std::swap(rows.titles[1], rows.titles[3]);
    patch({ props::ListPatch::Reload {} });
    ASSERT_TRUE(pump_until([&] { return lists::list_view(w).unbound == 0; }));
    testing::pump_for(50ms);
    EXPECT_EQ(lists::list_cell(w, 1), three);
    EXPECT_EQ(lists::list_cell(w, 3), one);
    EXPECT_EQ(lists::list_view(w).selected, std::vector<std::size_t> { 1 });
    EXPECT_EQ(testing::cell_text(lists::list_cell(w, 1)), "Row 3");

    // A row comes in at the top: a full reload, the selected row still selected.
    int binds = rows.binds;
    rows.titles.insert(rows.titles.begin(), "New");
    patch({ props::ListPatch::Reload {} });
    ASSERT_TRUE(pump_until([&] { return lists::list_view(w).unbound == 0 && rows.binds > binds; }));
    EXPECT_EQ(lists::list_view(w).selected, std::vector<std::size_t> { 2 });
    EXPECT_EQ(testing::cell_text(lists::list_cell(w, 0)), "New");
    EXPECT_EQ(testing::cell_text(lists::list_cell(w, 2)), "Row 3");
    EXPECT_TRUE(all<ev::Selected>().empty()) << "the backend's own selection is not reported";

    // Same keys again: every shown row is bound again.
    binds = rows.binds;
    patch({ props::ListPatch::Reload {} });
    ASSERT_TRUE(pump_until([&] { return rows.binds >= binds + 6; }));
}

TEST_F(Lists, SplicesFollowTheDriverAndRowHeightsComeFromTheEngine)
{
    GtkWidget* w = make(props::ListProps {}, 4); // measured rows
    rows.titles.erase(rows.titles.begin() + 1);
    rows.titles.push_back("Tail");
    patch({ props::ListPatch::Splice {
        { props::RowDelta { props::RowDelta::Remove { 1 } }, props::RowDelta { props::RowDelta::Insert { 3 } } } } });
    ASSERT_TRUE(pump_until([&] { return lists::list_view(w).unbound == 0 && lists::list_cell(w, 3); }));
    EXPECT_EQ(lists::list_view(w).rows, 4u);
    ASSERT_TRUE(pump_until([&] { return testing::cell_text(lists::list_cell(w, 3)) == "Tail"; }));
    EXPECT_EQ(testing::cell_text(lists::list_cell(w, 1)), "Row 2");

    // The engine measured row 2 again: its row takes the new height.
    rows.heights[2] = 64;
    patch({ props::ListPatch::RowResized { 2, 64 } });
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_height(lists::list_cell(w, 2)) == 64; }));
    EXPECT_EQ(gtk_widget_get_height(lists::list_cell(w, 1)), 30);
}

TEST(ListCells, DraggedRowTextsParseOnlyAsUnsignedDecimals)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    for (const Case& c : std::vector<Case> {
             { "0", 0 },
             { "+12", 12 },
             { "18446744073709551615", 18446744073709551615ull },
             { "18446744073709551616", std::nullopt },
             { "+", std::nullopt },
             { "-", std::nullopt },
             { "-1", std::nullopt },
             { "12a", std::nullopt },
             { "", std::nullopt },
             { " 1", std::nullopt },
         })
        EXPECT_EQ(zub_base::parse::decimal<std::uint64_t>(c.text), c.value) << "\"" << c.text << "\"";
}

} // namespace
} // namespace zub_toolkit_gtk
