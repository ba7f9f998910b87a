// A selector whose destination is a list with a detail, in tabs on a narrow
// window: the tab page gets a stack of its own, whose header shows the
// detail's title and whose back button closes the detail again.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include "nav.hpp"
#include "engine_window.hpp"

namespace zub_toolkit_gtk {
namespace {

using testing::pump_until;
using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
namespace nav = zub_pieces::nav;

class EngineGatedDetail : public testing::EngineWindow {
protected:
    // The first "zub.nav" node below `from`.
    std::optional<RNode> nested_nav(RNode from)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) -> std::optional<RNode> {
            std::vector<RNode> open { from };
            while (!open.empty()) {
                RNode n = open.back();
                open.pop_back();
                auto* data = static_cast<zub_core::tree::Tree&>(t).node(n);
                if (!data)
                    continue;
                for (RNode c : data->children) {
                    if (t.node_kind(c) == std::optional<std::string_view>("zub.nav"))
                        return c;
                    open.push_back(c);
                }
            }
            return std::nullopt;
        });
    }
    static GtkWidget* back_button(GtkWidget* header)
    {
        for (GtkWidget* c = gtk_widget_get_first_child(header); c; c = gtk_widget_get_next_sibling(c))
            if (std::string(gtk_widget_get_name(c)) == "zub-nav-back")
                return c;
        return nullptr;
    }

};

TEST_F(EngineGatedDetail, TheTabsOwnStackShowsTheGatedTitleAndGoesBack)
{
    auto selection = scope.enter([] { return zub_reactive::Signal<std::string>::create("inbox"); });
    auto detail = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    auto shown = scope.enter([&] { return zub_reactive::AnyBinding<bool>::create(detail); });
    auto piece = nav::nav(selection)
                     .style(nav::NavStyle::Tabbed)
                     .items(nav::item("inbox", "Inbox").page([] { return zub_pieces::leaves::label("The chosen message"); }))
                     .content_list([] { return zub_pieces::leaves::label("All messages"); })
                     .content_title("Message")
                     .detail_shown(shown);
    RNode node = scope.enter([&] {
        zub_core::build::BuildCx cx(root);
        return zub_core::build::build(std::move(piece), cx);
    });
    settle();
    std::optional<RNode> nested = nested_nav(node);
    ASSERT_TRUE(nested.has_value());
    GtkWidget* stack_host = view_of(*nested);
    ASSERT_TRUE(stack_host);
    NavView list_level = nav_view(stack_host);
    ASSERT_TRUE(list_level.is_host);
    EXPECT_EQ(list_level.pages.size(), 1u);
    EXPECT_FALSE(list_level.header_shown);

    detail.set(true);
    settle();
    ASSERT_TRUE(pump_until([&] { return nav_view(stack_host).header_shown; }));
    NavView detail_level = nav_view(stack_host);
    EXPECT_EQ(detail_level.title, "Message");
    ASSERT_EQ(detail_level.pages.size(), 2u);
    EXPECT_EQ(detail_level.shown, detail_level.pages[1]);
    ASSERT_TRUE(testing::wait_for_frame(stack_host));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/gated-detail.png"));

    GtkWidget* back = back_button(detail_level.header);
    ASSERT_TRUE(back);
    g_signal_emit_by_name(back, "clicked");
    ASSERT_TRUE(pump_until([&] {
        zub_reactive::flush_sync();
        return !detail.get_untracked() && nav_view(stack_host).pages.size() == 1;
    }));
    NavView back_at_list = nav_view(stack_host);
    EXPECT_FALSE(back_at_list.header_shown);
    EXPECT_EQ(back_at_list.shown, back_at_list.pages[0]);
}

} // namespace
} // namespace zub_toolkit_gtk
