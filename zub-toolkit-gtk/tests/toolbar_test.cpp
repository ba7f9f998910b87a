// Header-bar toolbars built from toolbar operations: order, ids, events,
// patches, bar numbers, covers, settling and a search item's suggestions.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <zub_spec/toolbar.hpp>

#include "app.hpp"
#include "toolbar.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarItemKind;
using zub_spec::ToolbarOp;
using zub_spec::ToolbarPatch;
using zub_spec::ToolbarValue;

ToolbarItem make(std::string id, ToolbarItemKind kind, std::uint64_t action, std::uint8_t placement,
                 std::uint8_t column = 0)
{
    ToolbarItem item;
    item.id = id;
    item.title = id;
    item.kind = std::move(kind);
    item.action = action;
    item.placement = placement;
    item.column = column;
    return item;
}

ToolbarOp insert(ToolbarItem item, std::size_t at)
{
    return { ToolbarOp::Insert { std::move(item), at } };
}

ToolbarOp remove(std::string id)
{
    return { ToolbarOp::Remove { std::move(id) } };
}

void named(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    const char* name = gtk_widget_get_name(w);
    if (name && std::string_view(name).find("item.") == 0) {
        out.push_back(w);
        return;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        named(c, out);
}

// The item widgets the header bar shows, left to right.
std::vector<std::string> shown(GtkWindow* window)
{
    GtkWidget* bar = gtk_window_get_titlebar(window);
    if (!bar)
        return {};
    std::vector<GtkWidget*> widgets;
    named(bar, widgets);
    std::vector<std::pair<double, std::string>> placed;
    for (GtkWidget* w : widgets) {
        graphene_point_t p;
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        if (gtk_widget_get_mapped(w) && gtk_widget_compute_point(w, bar, &origin, &p))
            placed.emplace_back(p.x, gtk_widget_get_name(w));
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> out;
    for (auto& [x, name] : placed)
        out.push_back(name);
    return out;
}

GtkWidget* find_named(GtkWidget* w, std::string_view name)
{
    const char* n = gtk_widget_get_name(w);
    if (n && name == n)
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = find_named(c, name))
            return f;
    return nullptr;
}

class Toolbars : public ::testing::Test {
protected:
    void run(std::function<void(Gtk&)> body)
    {
        zub_spec::WindowOptions options;
        options.width = 720;
        options.height = 300;
        app.run(gtk, options, nullptr, std::move(body));
        EXPECT_TRUE(app.ran);
    }
    void settle() { testing::wait_for_frame(testing::widget(app.root)); }
    // The search bar's field, the button before it and the field's suggestion popover.
    struct SearchBar {
        GtkWidget* entry = nullptr;
        GtkWidget* back = nullptr;
        GtkWidget* popover = nullptr;
        bool complete() const { return entry && back && popover; }
    };
    SearchBar show_search_bar(Gtk& g, std::vector<std::string> suggestions);
    std::vector<ToolbarValue> values(std::uint64_t action) const
    {
        std::vector<ToolbarValue> out;
        for (const auto& v : app.all<zub_spec::events::ToolbarChanged>())
            if (v.action == action)
                out.push_back(v.value);
        return out;
    }

    Gtk gtk;
    testing::App app;
};

std::vector<ToolbarOp> first_bar()
{
    return {
        insert(make("item.back", { ToolbarItemKind::Button {} }, 11, 0), 0),
        insert(make("item.search", { ToolbarItemKind::Search { "", "Search", {} } }, 12, 4), 1),
        insert(make("item.mode", { ToolbarItemKind::Segmented { { { "One", {} }, { "Two", {} }, { "Three", {} } }, 0 } },
                    13, 2),
               2),
        insert(make("item.side", { ToolbarItemKind::Toggle { false } }, 14, 0, 1), 3),
        insert(make("item.status", { ToolbarItemKind::Label {} }, 0, 2), 4),
        insert(make("item.share", { ToolbarItemKind::Button {} }, 15, 3), 5),
    };
}

TEST_F(Toolbars, HeaderBarShowsItemsInColumnAndPlacementOrderAndReportsTheirValues)
{
    run([&](Gtk& g) {
        g.edit_toolbar(app.root, first_bar());
        EXPECT_FALSE(chrome_settled());
        settle();
        GtkWidget* bar = gtk_window_get_titlebar(app.window());
        ASSERT_TRUE(bar && GTK_IS_HEADER_BAR(bar));
        EXPECT_STREQ(gtk_widget_get_name(bar), "zub.toolbar.1");
        // The sidebar column first; leading, middle, trailing.
        EXPECT_EQ(shown(app.window()), (std::vector<std::string> { "item.side", "item.back", "item.mode", "item.status",
                                                                   "item.search", "item.share" }));
        ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/toolbar.png"));

        GtkWidget* back = find_named(bar, "item.back");
        ASSERT_TRUE(testing::click(back, 8, 8));
        ASSERT_TRUE(pump_until([&] { return !app.all<zub_spec::events::MenuCommand>().empty(); }));
        EXPECT_EQ(app.all<zub_spec::events::MenuCommand>().at(0).action, 11u);

        GtkWidget* mode = find_named(bar, "item.mode");
        GtkWidget* third = gtk_widget_get_last_child(mode);
        ASSERT_TRUE(testing::click(third, 6, 6));
        ASSERT_TRUE(pump_until([&] { return !values(13).empty(); }));
        EXPECT_EQ(values(13).back(), (ToolbarValue { ToolbarValue::Select { 2 } }));

        GtkWidget* side = find_named(bar, "item.side");
        ASSERT_TRUE(testing::click(side, 6, 6));
        ASSERT_TRUE(pump_until([&] { return !values(14).empty(); }));
        EXPECT_EQ(values(14).back(), (ToolbarValue { ToolbarValue::Toggle { true } }));

        // Search: typed text is reported once per change, Enter submits.
        GtkWidget* search = find_named(bar, "item.search");
        g.update_toolbar(app.root, { ToolbarPatch::Text { "item.search", "cat" } });
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(search)), "cat");
        EXPECT_TRUE(values(12).empty()) << "a patch is not reported back";
        int at = 3;
        gtk_editable_insert_text(GTK_EDITABLE(search), "s", 1, &at); // what a key press does
        g_signal_emit_by_name(search, "activate");
        EXPECT_EQ(values(12), (std::vector<ToolbarValue> { { ToolbarValue::Text { "cats" } },
                                                          { ToolbarValue::Submit { "cats" } } }));
        g_signal_emit_by_name(search, "activate");
        EXPECT_EQ(values(12).back(), (ToolbarValue { ToolbarValue::Submit { "cats" } }));
        EXPECT_EQ(values(12).size(), 3u) << "Enter with the text already reported submits only";

        // Patches change the shown item and the mirror alike.
        g.update_toolbar(app.root, { ToolbarPatch::Select { "item.mode", 1 } });
        g.update_toolbar(app.root, { ToolbarPatch::Relabel { "item.status", "Loaded", std::nullopt } });
        g.update_toolbar(app.root, { ToolbarPatch::Enabled { "item.share", false } });
        g.update_toolbar(app.root, { ToolbarPatch::On { "item.side", false } });
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(find_named(bar, "item.status"))), "Loaded");
        EXPECT_FALSE(gtk_widget_get_sensitive(find_named(bar, "item.share")));
        GtkWidget* second = gtk_widget_get_next_sibling(gtk_widget_get_first_child(mode));
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(second)));
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(side)));
        EXPECT_EQ(values(13).size(), 1u) << "a selection by patch is not reported";
        EXPECT_EQ(values(14).size(), 1u) << "a state set by patch is not reported";
        auto mirror = toolbar_mirror(app.window());
        ASSERT_EQ(mirror.size(), 6u);
        EXPECT_EQ(std::get<ToolbarItemKind::Segmented>(mirror[2].kind.value).selected, 1u);
        EXPECT_EQ(mirror[4].title, "Loaded");
    });
}

TEST_F(Toolbars, EditsByIdBarNumbersAndCovers)
{
    run([&](Gtk& g) {
        g.edit_toolbar(app.root, first_bar());
        settle();
        // Remove by id, insert at an index, an index past the end appends.
        g.edit_toolbar(app.root, { remove("item.status"), remove("item.side"),
                                   insert(make("item.reload", { ToolbarItemKind::Button {} }, 16, 0), 1),
                                   insert(make("item.more", { ToolbarItemKind::Menu { { zub_spec::MenuItem::item("Print", 17) } } }, 0, 5), 99) });
        settle();
        EXPECT_EQ(shown(app.window()), (std::vector<std::string> { "item.back", "item.reload", "item.mode",
                                                                   "item.search", "item.share", "item.more" }));
        auto mirror = toolbar_mirror(app.window());
        std::vector<std::string> ids;
        for (const auto& i : mirror)
            ids.push_back(i.id);
        EXPECT_EQ(ids, (std::vector<std::string> { "item.back", "item.reload", "item.search", "item.mode",
                                                  "item.share", "item.more" }));

        // A cover empties the bar; edits meanwhile still reach the mirror.
        cover_presented(app.window());
        cover_presented(app.window());
        settle();
        EXPECT_TRUE(shown(app.window()).empty());
        g.edit_toolbar(app.root, { remove("item.more") });
        cover_dismissed(app.window());
        settle();
        EXPECT_TRUE(shown(app.window()).empty()) << "one of two covers is still up";
        cover_dismissed(app.window());
        settle();
        EXPECT_EQ(shown(app.window()).size(), 5u);

        // Emptying drops the toolbar and leaves the plain title bar; the next toolbar has the next number.
        g.edit_toolbar(app.root, { remove("item.back"), remove("item.reload"), remove("item.search"),
                                   remove("item.mode"), remove("item.share") });
        EXPECT_TRUE(shown(app.window()).empty());
        EXPECT_STREQ(gtk_widget_get_name(gtk_window_get_titlebar(app.window())), "");
        EXPECT_TRUE(gtk_widget_get_visible(gtk_window_get_titlebar(app.window())));
        g.edit_toolbar(app.root, { insert(make("item.back", { ToolbarItemKind::Button {} }, 11, 0), 0) });
        GtkWidget* bar = gtk_window_get_titlebar(app.window());
        EXPECT_TRUE(gtk_widget_get_visible(bar));
        EXPECT_STREQ(gtk_widget_get_name(bar), "zub.toolbar.2");
        EXPECT_FALSE(g.ui_idle());
        testing::pump_for(150ms);
        EXPECT_TRUE(g.ui_idle());
    });
}

// A bar whose search field sits in the middle group after a label, so that
// relabelling the label moves the field.
std::vector<ToolbarOp> search_bar(std::vector<std::string> suggestions)
{
    return {
        insert(make("item.back", { ToolbarItemKind::Button {} }, 11, 0), 0),
        insert(make("item.status", { ToolbarItemKind::Label {} }, 0, 2), 1),
        insert(make("item.search", { ToolbarItemKind::Search { "", "Search", std::move(suggestions) } }, 12, 2), 2),
    };
}

GtkWidget* popover_of(GtkWidget* entry)
{
    return testing::find_widget(entry, GTK_TYPE_POPOVER);
}

Toolbars::SearchBar Toolbars::show_search_bar(Gtk& g, std::vector<std::string> suggestions)
{
    g.edit_toolbar(app.root, search_bar(std::move(suggestions)));
    settle();
    GtkWidget* bar = gtk_window_get_titlebar(app.window());
    SearchBar out;
    out.entry = find_named(bar, "item.search");
    out.back = find_named(bar, "item.back");
    out.popover = out.entry ? popover_of(out.entry) : nullptr;
    return out;
}

bool showing(GtkWidget* popover)
{
    return gtk_widget_get_mapped(popover);
}

// The texts of the popover's rows, in order.
std::vector<std::string> rows(GtkWidget* popover)
{
    std::vector<std::string> out;
    auto* list = GTK_LIST_BOX(testing::find_widget(popover, GTK_TYPE_LIST_BOX));
    for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i)
        out.push_back(gtk_label_get_text(GTK_LABEL(gtk_list_box_row_get_child(row))));
    return out;
}

int selected_row(GtkWidget* popover)
{
    auto* list = GTK_LIST_BOX(testing::find_widget(popover, GTK_TYPE_LIST_BOX));
    GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
    return row ? gtk_list_box_row_get_index(row) : -1;
}

bool has_focus_in(GtkWidget* entry)
{
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(entry));
    return focus && (focus == entry || gtk_widget_is_ancestor(focus, entry));
}

// The popover's list on the screen lines up under the entry, at least as wide.
void expect_under(GtkWidget* entry, GtkWidget* popover)
{
    GtkWidget* rows_box = testing::find_widget(popover, GTK_TYPE_SCROLLED_WINDOW);
    auto field = testing::screen_point(entry, 0, gtk_widget_get_height(entry));
    auto list = testing::screen_point(rows_box, 0, 0);
    ASSERT_TRUE(field && list);
    EXPECT_NEAR((*list)[0], (*field)[0], 2) << "left edges line up";
    EXPECT_GE((*list)[1], (*field)[1]) << "below the field";
    EXPECT_LE((*list)[1], (*field)[1] + 16) << "just below the field";
    EXPECT_GE(gtk_widget_get_width(rows_box), gtk_widget_get_width(entry));
}

TEST_F(Toolbars, ASearchItemShowsItsSuggestionsUnderTheFocusedFieldAndFollowsThePatch)
{
    run([&](Gtk& g) {
        SearchBar parts = show_search_bar(g, { "cat", "catalog" });
        ASSERT_TRUE(parts.complete());
        GtkWidget* entry = parts.entry;
        GtkWidget* back = parts.back;
        GtkWidget* popover = parts.popover;
        EXPECT_FALSE(showing(popover)) << "not while the field has no focus";

        gtk_widget_grab_focus(entry);
        ASSERT_TRUE(pump_until([&] { return showing(popover); })) << "the item's own suggestions";
        EXPECT_EQ(rows(popover), (std::vector<std::string> { "cat", "catalog" }));
        ASSERT_TRUE(testing::wait_for_frame(popover));
        expect_under(entry, popover);

        // Typing goes on in the field with the popover open.
        ASSERT_TRUE(testing::press_keys({ GDK_KEY_d }));
        ASSERT_TRUE(pump_until([&] { return !values(12).empty(); }));
        EXPECT_EQ(values(12).back(), (ToolbarValue { ToolbarValue::Text { "d" } }));
        EXPECT_TRUE(has_focus_in(entry));
        EXPECT_TRUE(showing(popover));

        // A new list replaces the rows without a report.
        g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", { "dogs", "dogsled", "dogma" } } });
        EXPECT_EQ(rows(popover), (std::vector<std::string> { "dogs", "dogsled", "dogma" }));
        EXPECT_TRUE(showing(popover));
        ASSERT_TRUE(testing::wait_for_frame(popover));
        testing::pump_for(50ms);
        ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/toolbar-suggestions.png"));
        EXPECT_EQ(values(12).size(), 1u) << "suggestions set by patch are not reported";
        auto mirror = toolbar_mirror(app.window());
        ASSERT_EQ(mirror.size(), 3u);
        EXPECT_EQ(std::get<ToolbarItemKind::Search>(mirror[2].kind.value).suggestions.size(), 3u);

        // The field moves when the bar lays out again; the popover goes with it.
        auto before = testing::screen_point(entry, 0, 0);
        g.update_toolbar(app.root, { ToolbarPatch::Relabel { "item.status", "A much longer status line", std::nullopt } });
        ASSERT_TRUE(pump_until([&] {
            auto now = testing::screen_point(entry, 0, 0);
            return now && before && (*now)[0] != (*before)[0];
        })) << "the longer label moves the field";
        GtkWidget* rows_box = testing::find_widget(popover, GTK_TYPE_SCROLLED_WINDOW);
        ASSERT_TRUE(pump_until([&] {
            auto field = testing::screen_point(entry, 0, 0);
            auto list = testing::screen_point(rows_box, 0, 0);
            return field && list && std::abs((*list)[0] - (*field)[0]) <= 2;
        }));
        expect_under(entry, popover);

        // An empty list hides; a list again while focused shows.
        g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", {} } });
        ASSERT_TRUE(pump_until([&] { return !showing(popover); }));
        g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", { "dogs" } } });
        ASSERT_TRUE(pump_until([&] { return showing(popover); }));

        // Escape hides and leaves the field as it is; typing brings the list back.
        ASSERT_TRUE(testing::press_keys({ GDK_KEY_Escape }));
        ASSERT_TRUE(pump_until([&] { return !showing(popover); }));
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "d");
        EXPECT_TRUE(has_focus_in(entry));
        g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", { "dogs", "dogma" } } });
        testing::pump_for(50ms);
        EXPECT_FALSE(showing(popover)) << "new suggestions do not undo Escape";
        ASSERT_TRUE(testing::press_keys({ GDK_KEY_o }));
        ASSERT_TRUE(pump_until([&] { return showing(popover); }));
        EXPECT_EQ(values(12).back(), (ToolbarValue { ToolbarValue::Text { "do" } }));

        // A press elsewhere in the window hides, and the first press already counts.
        ASSERT_TRUE(testing::click_center(find_named(gtk_window_get_titlebar(app.window()), "item.status")));
        ASSERT_TRUE(pump_until([&] { return !showing(popover); }));
        EXPECT_TRUE(has_focus_in(entry)) << "a press on a label leaves the focus where it was";

        // Focus leaving hides; focus coming back shows.
        ASSERT_TRUE(testing::press_keys({ GDK_KEY_g }));
        ASSERT_TRUE(pump_until([&] { return showing(popover); }));
        gtk_widget_grab_focus(back);
        ASSERT_TRUE(pump_until([&] { return !showing(popover); }));
        gtk_widget_grab_focus(entry);
        ASSERT_TRUE(pump_until([&] { return showing(popover); }));
        for (const auto& v : values(12))
            EXPECT_FALSE(std::holds_alternative<ToolbarValue::Submit>(v.value)) << "nothing here submits";
    });
}

TEST_F(Toolbars, ChoosingASuggestionFillsTheFieldReportsItAndSubmitsIt)
{
    struct Way {
        const char* name;
        std::function<bool(GtkWidget* popover)> choose;
        std::vector<ToolbarValue> reported;
        bool hides;
    };
    auto keys = [](std::vector<unsigned long> syms) {
        return [syms](GtkWidget*) {
            for (unsigned long k : syms)
                if (!testing::press_keys({ k }))
                    return false;
            return true;
        };
    };
    const std::vector<Way> ways {
        { "a click on a row",
          [](GtkWidget* popover) { return testing::click_center(testing::find_label(popover, "dogsled")); },
          { { ToolbarValue::Text { "dogsled" } }, { ToolbarValue::Submit { "dogsled" } } }, true },
        { "Down, Down, Enter", keys({ GDK_KEY_Down, GDK_KEY_Down, GDK_KEY_Return }),
          { { ToolbarValue::Text { "dogsled" } }, { ToolbarValue::Submit { "dogsled" } } }, true },
        { "Down past the last row, Enter", keys({ GDK_KEY_Down, GDK_KEY_Down, GDK_KEY_Down, GDK_KEY_Down, GDK_KEY_Return }),
          { { ToolbarValue::Text { "dogma" } }, { ToolbarValue::Submit { "dogma" } } }, true },
        { "Down, Up back to the field, Enter", keys({ GDK_KEY_Down, GDK_KEY_Up, GDK_KEY_Return }),
          { { ToolbarValue::Submit { "dog" } } }, false },
    };
    run([&](Gtk& g) {
        SearchBar parts = show_search_bar(g, {});
        ASSERT_TRUE(parts.complete());
        GtkWidget* entry = parts.entry;
        GtkWidget* back = parts.back;
        GtkWidget* popover = parts.popover;
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            // The pointer comes from a button of the bar each time, as a person's does.
            gtk_widget_grab_focus(back);
            ASSERT_TRUE(testing::move_pointer(back, 4, 4));
            testing::pump_for(50ms);
            g.update_toolbar(app.root, { ToolbarPatch::Text { "item.search", "dog" } });
            g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", { "dogs", "dogsled", "dogma" } } });
            gtk_widget_grab_focus(entry);
            ASSERT_TRUE(pump_until([&] { return showing(popover); }));
            ASSERT_TRUE(testing::wait_for_frame(popover));
            std::size_t seen = values(12).size();

            ASSERT_TRUE(way.choose(popover));
            ASSERT_TRUE(pump_until([&] { return values(12).size() >= seen + way.reported.size(); }));
            testing::pump_for(50ms);
            auto all = values(12);
            EXPECT_EQ(std::vector<ToolbarValue>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()), way.reported);
            const auto& submitted = std::get<ToolbarValue::Submit>(way.reported.back().value).text;
            EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(entry)), submitted);
            EXPECT_TRUE(has_focus_in(entry)) << "the field keeps the focus";
            EXPECT_EQ(showing(popover), !way.hides);
            if (way.hides) {
                // The application's suggestions for the chosen text wait until the person types again.
                g.update_toolbar(app.root, { ToolbarPatch::Suggestions { "item.search", { submitted + "s" } } });
                testing::pump_for(50ms);
                EXPECT_FALSE(showing(popover));
                EXPECT_EQ(selected_row(popover), -1);
            }
        }
    });
}

} // namespace
} // namespace zub_toolkit_gtk
