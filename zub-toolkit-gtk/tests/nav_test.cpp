// Navigation hosts in the tab and stack presentations, and covers in place,
// driven through the toolkit as the navigation pieces will drive it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "nav.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::NodeId;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

class Navigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 480, 360);
        ASSERT_TRUE(root);
        gtk.set_event_sink(log.sink());
    }
    void TearDown() override { gtk.set_event_sink(nullptr); }

    zub_spec::Handle host(props::NavPresentation presentation)
    {
        props::NavProps p;
        p.title = "Root";
        p.presentation = presentation;
        auto h = gtk.realize("zub.nav", p, HOST);
        gtk.insert(root, h, 0);
        gtk.set_frame(h, { 0, 0, 480, 360 }, nullptr);
        return h;
    }
    zub_spec::Handle searching_host(props::SearchProps search)
    {
        props::NavProps p;
        p.title = "Root";
        p.presentation = props::NavPresentation::Tabs;
        p.search = std::move(search);
        auto h = gtk.realize("zub.nav", p, HOST);
        gtk.insert(root, h, 0);
        gtk.set_frame(h, { 0, 0, 480, 360 }, nullptr);
        return h;
    }
    zub_spec::Handle page(const zub_spec::Handle& into, std::uint32_t n, zub_geometry::Color fill)
    {
        auto p = gtk.realize("zub.nav_page", props::NavPageProps { "page", props::Pane::Content },
                             NodeId::from_parts(1, 100 + n));
        auto filling = gtk.realize("zub.container", props::ContainerProps { fill, 0, false, true }, NodeId::from_parts(1, 200 + n));
        gtk.insert(p, filling, 0);
        gtk.set_frame(filling, { 10, 10, 200, 120 }, nullptr);
        gtk.insert(into, p, n);
        pages.push_back(p);
        return p;
    }
    template <class T>
    std::vector<T> all(NodeId node) const
    {
        return log.all<T>(node);
    }
    void patch(const zub_spec::Handle& h, props::NavPatch p) { gtk.update(h, "zub.nav", p, nullptr); }

    static constexpr NodeId HOST = NodeId::from_parts(1, 50);
    Gtk gtk;
    zub_spec::Handle root;
    std::vector<zub_spec::Handle> pages;
    testing::EventLog log;
};

TEST_F(Navigation, TabsSwitchPagesOnSelectWithoutAHeader)
{
    auto h = host(props::NavPresentation::Tabs);
    page(h, 0, { 1, 0, 0, 1 });
    page(h, 1, { 0, 1, 0, 1 });
    page(h, 2, { 0, 0, 1, 1 });
    GtkWidget* hw = testing::widget(h);
    ASSERT_TRUE(testing::wait_for_frame(hw));
    EXPECT_EQ(nav_view(hw).shown, testing::widget(pages[0]));
    patch(h, { props::NavPatch::Select { 2 } });
    EXPECT_EQ(nav_view(hw).shown, testing::widget(pages[2]));
    EXPECT_FALSE(nav_view(hw).header_shown);
    EXPECT_FALSE(nav_view(hw).sidebar_shown);
    // The shown page reports its size, so the engine lays it out there.
    ASSERT_TRUE(pump_until([&] { return !all<ev::Resized>(NodeId::from_parts(1, 102)).empty(); }));
    auto sized = all<ev::Resized>(NodeId::from_parts(1, 102)).back();
    EXPECT_GT(sized.width, 400);

    // Pages reordered: index 0 is the former third page; an unknown index changes nothing shown.
    patch(h, { props::NavPatch::Reorder { { 2, 0, 1, 9 } } });
    patch(h, { props::NavPatch::Select { 1 } });
    EXPECT_EQ(nav_view(hw).shown, testing::widget(pages[0]));
    patch(h, { props::NavPatch::Select { 7 } });
    EXPECT_EQ(nav_view(hw).shown, testing::widget(pages[0]));
    EXPECT_FALSE(gtk.toggle_sidebar(h)) << "no sidebar to toggle in tabs";
}

namespace {

// A parent that counts the times GTK asks for its size.
void counted_measure(GtkWidget* w, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                     int* minimum_baseline, int* natural_baseline)
{
    auto* count = static_cast<int*>(g_object_get_data(G_OBJECT(w), "measured"));
    ++*count;
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    if (GtkWidget* child = gtk_widget_get_first_child(w))
        gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
}

void fill_allocate(GtkWidget* w, int width, int height, int baseline)
{
    if (GtkWidget* child = gtk_widget_get_first_child(w))
        gtk_widget_allocate(child, width, height, baseline, nullptr);
}

} // namespace

TEST_F(Navigation, ATabSwitchAsksNoNewSizeOfWhatHoldsTheHost)
{
    auto h = host(props::NavPresentation::Tabs);
    page(h, 0, { 1, 0, 0, 1 });
    page(h, 1, { 0, 1, 0, 1 });
    GtkWidget* hw = testing::widget(h);
    // The host moves into a window of its own, under a parent that counts its measures.
    int measured = 0;
    GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_layout_manager(holder, gtk_custom_layout_new(nullptr, &counted_measure, &fill_allocate));
    g_object_set_data(G_OBJECT(holder), "measured", &measured);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_window_set_child(GTK_WINDOW(window), holder);
    g_object_ref(hw);
    gtk_widget_unparent(hw);
    gtk_widget_set_parent(hw, holder);
    g_object_unref(hw);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(hw); }));
    ASSERT_TRUE(testing::wait_for_frame(hw));
    ASSERT_GT(measured, 0);

    // Each switch shows the other page at the host's size, and only the host's stack is laid out again.
    for (std::size_t shown : { 1u, 0u, 1u }) {
        measured = 0;
        patch(h, { props::NavPatch::Select { shown } });
        ASSERT_TRUE(testing::wait_for_frame(hw));
        GtkWidget* p = testing::widget(pages[shown]);
        EXPECT_EQ(nav_view(hw).shown, p);
        EXPECT_TRUE(gtk_widget_get_mapped(p));
        EXPECT_EQ(gtk_widget_get_width(p), gtk_widget_get_width(hw));
        EXPECT_EQ(gtk_widget_get_height(p), gtk_widget_get_height(hw));
        EXPECT_GT(gtk_widget_get_width(p), 300);
        EXPECT_EQ(measured, 0) << "switching to page " << shown << " asked the window for a new size";
    }
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(Navigation, AHostedSearchFieldShowsOverThePageWithScopesAndSuggestions)
{
    auto h = searching_host({ "", "Search tabs", { "All", "Open" }, { "cat", "catalog" }, 0, false, false,
                              props::SearchPlacement::Node });
    page(h, 0, { 0.2, 0.6, 0.3, 1 });
    GtkWidget* hw = testing::widget(h);
    ASSERT_TRUE(testing::wait_for_frame(hw));
    NavView view = nav_view(hw);
    ASSERT_TRUE(view.search_bar);
    ASSERT_EQ(view.search_scopes.size(), 2u);
    EXPECT_TRUE(gtk_widget_get_mapped(view.search_entry));
    EXPECT_TRUE(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(view.search_bar)));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(view.search_scopes[0])));
    gchar* placeholder = nullptr;
    g_object_get(G_OBJECT(view.search_entry), "placeholder-text", &placeholder, nullptr);
    EXPECT_STREQ(placeholder, "Search tabs");
    g_free(placeholder);
    ASSERT_TRUE(testing::find_label(view.search_suggestions, "catalog"));
    graphene_point_t at {};
    ASSERT_TRUE(gtk_widget_compute_point(view.search_bar, hw, &at, &at));
    GtkWidget* shown_page = testing::widget(pages[0]);
    graphene_point_t page_at {};
    ASSERT_TRUE(gtk_widget_compute_point(shown_page, hw, &page_at, &page_at));
    EXPECT_LT(at.y, page_at.y) << "the field sits over the page";
    GtkWidget* revealer = testing::find_widget(view.search_bar, GTK_TYPE_REVEALER);
    ASSERT_TRUE(revealer);
    EXPECT_TRUE(gtk_revealer_get_child_revealed(GTK_REVEALER(revealer))) << "shown at once, not slid in";
    ASSERT_TRUE(testing::wait_for_frame(hw));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/nav-search.png"));

    // The user types, submits and picks a scope.
    gtk_widget_grab_focus(view.search_entry);
    testing::pump_for(50ms);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_d }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_o }));
    ASSERT_TRUE(pump_until([&] { return all<ev::SearchChanged>(HOST).size() >= 2; }));
    EXPECT_EQ(all<ev::SearchChanged>(HOST).back().text, "do");
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Return }));
    ASSERT_TRUE(pump_until([&] { return !all<ev::SearchSubmitted>(HOST).empty(); }));
    EXPECT_EQ(all<ev::SearchSubmitted>(HOST).back().text, "do");
    ASSERT_TRUE(testing::click_center(view.search_scopes[1]));
    ASSERT_TRUE(pump_until([&] { return !all<ev::SearchScope>(HOST).empty(); }));
    EXPECT_EQ(all<ev::SearchScope>(HOST).back().index, 1u);

    // What the model sets shows without coming back as input.
    log.events.clear();
    using P = props::SearchPatch;
    gtk.update(h, "zub.nav", P { P::Text { "dogs" } }, nullptr);
    gtk.update(h, "zub.nav", P { P::Scope { 0 } }, nullptr);
    gtk.update(h, "zub.nav", P { P::Scope { 9 } }, nullptr);
    gtk.update(h, "zub.nav", P { P::Suggestions { { "dogs", "dogsled", "dogma" } } }, nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(view.search_entry)), "dogs");
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(view.search_scopes[0])))
        << "an index past the titles changes nothing";
    EXPECT_FALSE(testing::find_label(view.search_suggestions, "catalog"));
    ASSERT_TRUE(testing::find_label(view.search_suggestions, "dogma"));
    testing::pump_for(50ms);
    EXPECT_TRUE(all<ev::SearchChanged>(HOST).empty());
    EXPECT_TRUE(all<ev::SearchScope>(HOST).empty());

    // Choosing a suggestion fills the field and submits it.
    ASSERT_TRUE(testing::wait_for_frame(hw));
    ASSERT_TRUE(testing::click_center(testing::find_label(view.search_suggestions, "dogsled")));
    ASSERT_TRUE(pump_until([&] { return !all<ev::SearchSubmitted>(HOST).empty(); }));
    EXPECT_EQ(all<ev::SearchSubmitted>(HOST).back().text, "dogsled");
    EXPECT_EQ(all<ev::SearchChanged>(HOST).back().text, "dogsled");

    gtk.update(h, "zub.nav", P { P::Suggestions { {} } }, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(view.search_suggestions)) << "no suggestions, no list";
    gtk_widget_grab_focus(view.search_scopes[0]);
    gtk.update(h, "zub.nav", P { P::Focus {} }, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus(testing::find_widget(view.search_entry, GTK_TYPE_TEXT)); }));
}

TEST_F(Navigation, AToolbarFieldLeavesTheHostWithoutASearchBar)
{
    auto h = searching_host({ "", "Search", {}, {}, 0, false, false, props::SearchPlacement::Toolbar });
    EXPECT_FALSE(nav_view(testing::widget(h)).search_bar);
    // Its search patches are taken and change nothing.
    gtk.update(h, "zub.nav", props::SearchPatch { props::SearchPatch::Text { "x" } }, nullptr);
    EXPECT_FALSE(nav_view(testing::widget(h)).search_bar);
}

TEST_F(Navigation, StackShowsTheHeaderWithABackButtonOverPushedPages)
{
    auto h = host(props::NavPresentation::Stack);
    GtkWidget* hw = testing::widget(h);
    page(h, 0, { 0.9, 0.5, 0.1, 1 });
    ASSERT_TRUE(testing::wait_for_frame(hw));
    EXPECT_FALSE(nav_view(hw).header_shown) << "one page: nothing to go back to";

    page(h, 1, { 0.1, 0.5, 0.9, 1 });
    patch(h, { props::NavPatch::Push { "Detail" } });
    ASSERT_TRUE(testing::wait_for_frame(hw));
    auto view = nav_view(hw);
    EXPECT_TRUE(view.header_shown);
    EXPECT_EQ(view.title, "Detail");
    EXPECT_EQ(view.shown, testing::widget(pages[1]));
    EXPECT_EQ(gtk_widget_get_height(view.header), 34);
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/nav-stack.png"));
    patch(h, { props::NavPatch::SetTitle { "Renamed" } });
    EXPECT_EQ(nav_view(hw).title, "Renamed");

    GtkWidget* back = gtk_widget_get_first_child(view.header);
    ASSERT_TRUE(testing::click(back, 10, 10));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Back>(HOST).empty(); }));
    EXPECT_FALSE(all<ev::Back>(HOST)[0].flag);

    patch(h, { props::NavPatch::Pop {} });
    EXPECT_FALSE(nav_view(hw).header_shown);
    EXPECT_EQ(nav_view(hw).title, "Root");
    EXPECT_EQ(nav_view(hw).shown, testing::widget(pages[0]));
    gtk.remove(h, pages[1]);
    EXPECT_EQ(nav_view(hw).pages.size(), 1u);

    // Into the split presentation: the sidebar column shows and can be toggled.
    patch(h, { props::NavPatch::Present { props::NavPresentation::Split } });
    EXPECT_TRUE(nav_view(hw).sidebar_shown);
    EXPECT_TRUE(gtk.toggle_sidebar(h));
    EXPECT_FALSE(nav_view(hw).sidebar_shown);
}

TEST_F(Navigation, ACoverInPlaceAnswersEscapeWithBackAndDismissalWithCoverDismissed)
{
    NodeId cover_node = NodeId::from_parts(1, 70);
    auto cover = gtk.realize("zub.cover", props::CoverProps {}, cover_node);
    gtk.insert(root, cover, 0);
    auto field = gtk.realize("zub.text_field", props::TextFieldProps { "", "", true }, NodeId::from_parts(1, 71));
    gtk.insert(cover, field, 0);
    gtk.set_frame(field, { 40, 40, 200, 34 }, nullptr);
    GtkWidget* cw = testing::widget(cover);
    EXPECT_FALSE(gtk_widget_get_visible(cw));

    gtk.update(cover, "zub.cover", props::CoverPatch { props::CoverPatch::Present { zub_geometry::Color { 0.8, 0.2, 0.2, 1 } } },
               nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(cw));
    // The window's content, less the frame GTK draws around a window without a manager.
    ASSERT_TRUE(pump_until([&] {
        auto r = all<ev::Resized>(cover_node);
        return !r.empty() && r.back().width > 460 && r.back().height > 340;
    })) << "the cover reports the size of the window's content";
    ASSERT_TRUE(testing::wait_for_frame(cw));
    auto screen = testing::read_screen();
    ASSERT_TRUE(screen);
    auto at = testing::screen_point(cw, 300, 200);
    ASSERT_TRUE(at);
    auto px = screen->at((*at)[0], (*at)[1]);
    EXPECT_GT(px[0], 180);
    EXPECT_LT(px[1], 80) << "the cover's colour is on screen";
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/cover.png"));
    // The window's image, as a script's screenshot takes it, shows the cover too.
    auto shot = gtk.snapshot_window_of(root);
    ASSERT_TRUE(shot.is_ok()) << shot.error();
    const auto& bytes = *shot.value().bytes();
    std::size_t centre = (std::size_t { shot.value().height() / 2 } * shot.value().width() + shot.value().width() / 2) * 4;
    EXPECT_GT(bytes[centre], 180);
    EXPECT_LT(bytes[centre + 1], 80) << "the cover's colour is in the window's image";

    // Escape is the cover's back request wherever the focus is in the window.
    ASSERT_TRUE(testing::move_pointer(cw, 300, 200));
    struct Focus {
        const char* what;
        bool on_field;
    };
    for (const Focus& focus :
         { Focus { "a field inside the cover focused", true }, Focus { "nothing focused", false } }) {
        if (focus.on_field)
            gtk.focus(field, NodeId::from_parts(1, 71), true);
        else
            gtk_root_set_focus(gtk_widget_get_root(cw), nullptr);
        testing::pump_for(50ms);
        log.events.clear();
        ASSERT_TRUE(testing::press_keys({ GDK_KEY_Escape }));
        EXPECT_TRUE(pump_until([&] { return !all<ev::Back>(cover_node).empty(); })) << focus.what;
    }

    gtk.update(cover, "zub.cover", props::CoverPatch { props::CoverPatch::Dismiss {} }, nullptr);
    EXPECT_EQ(all<ev::CoverDismissed>(cover_node).size(), 1u);
    EXPECT_FALSE(gtk_widget_get_visible(cw));
    log.events.clear();
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Escape }));
    testing::pump_for(100ms);
    EXPECT_TRUE(all<ev::Back>(cover_node).empty()) << "a dismissed cover hears no Escape";
}

} // namespace
} // namespace zub_toolkit_gtk
