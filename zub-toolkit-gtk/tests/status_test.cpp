// Status items, dock menu, badge, application progress, dock visibility and
// sharing: the backend keeps what the framework set in the form a platform
// with them would show, and the capabilities say which reach the desktop.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>

#include <zub_spec/caps.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "status.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_spec::Badge;
using zub_spec::ProgressState;
using zub_spec::StatusItemSpec;

StatusItemSpec item(std::string id, std::string tooltip = "")
{
    StatusItemSpec s;
    s.id = std::move(id);
    s.title = "T";
    s.tooltip = std::move(tooltip);
    return s;
}

std::vector<std::string> ids()
{
    std::vector<std::string> out;
    for (const auto& i : shown_status_items())
        out.push_back(i.spec.id);
    return out;
}

std::uint64_t configured(const std::string& id)
{
    for (const auto& i : shown_status_items())
        if (i.spec.id == id)
            return i.configured;
    return 0;
}

TEST(StatusState, ItemsAreReconfiguredOnlyWhenTheyChange)
{
    Gtk gtk;
    gtk.set_status_items({ item("a"), item("b"), item("c") });
    gtk.set_status_items({ item("a"), item("b"), item("c") });
    EXPECT_EQ(ids(), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(configured("a"), 1u);
    gtk.set_status_items({ item("a"), item("b", "new tip"), item("c") });
    EXPECT_EQ(configured("a"), 1u);
    EXPECT_EQ(configured("b"), 2u);
    EXPECT_EQ(configured("c"), 1u);
    // Removing one keeps the others where they were; a new one comes last.
    gtk.set_status_items({ item("d"), item("c"), item("a") });
    EXPECT_EQ(ids(), (std::vector<std::string> { "a", "c", "d" }));
    EXPECT_EQ(configured("c"), 1u);
    gtk.set_status_items({});
    EXPECT_TRUE(shown_status_items().empty());
}

TEST(StatusState, ImagesAreAtMostEighteenPointsTallAndNeverEnlarged)
{
    struct Case {
        std::uint32_t w, h;
        double scale;
        zub_geometry::Size points;
    };
    const Case cases[] = {
        { 36, 36, 2, { 18, 18 } },
        { 72, 36, 1, { 36, 18 } },
        { 16, 16, 1, { 16, 16 } },
    };
    Gtk gtk;
    for (const auto& c : cases) {
        auto image = zub_spec::StatusImage::make(
            c.w, c.h, c.scale, std::make_shared<const std::vector<std::uint8_t>>(std::size_t(c.w) * c.h * 4, 0x80));
        ASSERT_TRUE(image.is_ok());
        StatusItemSpec s = item("img");
        s.image = image.value();
        gtk.set_status_items({ s });
        EXPECT_EQ(shown_status_items().at(0).image_size, c.points) << c.w << "x" << c.h << "@" << c.scale;
    }
    // An icon shows at 18 × 18; nothing at all shows no image.
    StatusItemSpec icon = item("img");
    icon.icon = zub_spec::Icon { zub_spec::Symbol::Share };
    gtk.set_status_items({ icon });
    EXPECT_EQ(shown_status_items().at(0).image_size, zub_spec::StatusImage::FALLBACK_SIZE);
    gtk.set_status_items({ item("img") });
    EXPECT_EQ(shown_status_items().at(0).image_size, std::nullopt);
}

TEST(StatusState, AnItemWithAnActionRunsItAndOneWithoutOpensItsMenu)
{
    Gtk gtk;
    StatusItemSpec with = item("with");
    with.action = 7;
    gtk.set_status_items({ with, item("without") });
    EXPECT_FALSE(shown_status_items().at(0).menu_on_click);
    EXPECT_TRUE(shown_status_items().at(1).menu_on_click);
}

TEST(StatusState, BadgeProgressDockMenuAndVisibility)
{
    Gtk gtk;
    struct BadgeCase {
        Badge badge;
        std::optional<std::string> shown;
    };
    const BadgeCase badges[] = {
        { Badge { Badge::Count { 12 } }, "12" }, { Badge { Badge::Count { 0 } }, std::nullopt },
        { Badge { Badge::Text { "new" } }, "new" }, { Badge { Badge::Text { "" } }, std::nullopt },
        { Badge { Badge::Dot {} }, "\u2022" },     { Badge { Badge::None {} }, std::nullopt },
    };
    for (const auto& c : badges) {
        gtk.set_app_badge(c.badge);
        EXPECT_EQ(dock_badge(), c.shown);
    }

    struct ProgressCase {
        ProgressState state;
        double value;
        std::optional<DockProgress> shown;
    };
    const ProgressCase progress[] = {
        { ProgressState::Determinate, 1.7, DockProgress { false, 1 } },
        { ProgressState::Paused, -0.2, DockProgress { false, 0 } },
        { ProgressState::Error, 0.25, DockProgress { false, 0.25 } },
        { ProgressState::Indeterminate, 0.5, DockProgress { true, 0 } },
        { ProgressState::Cleared, 0.5, std::nullopt },
    };
    for (const auto& c : progress) {
        gtk.set_app_progress(c.state, c.value);
        auto now = dock_progress();
        ASSERT_EQ(now.has_value(), c.shown.has_value()) << static_cast<int>(c.state);
        if (now) {
            EXPECT_EQ(now->indeterminate, c.shown->indeterminate);
            EXPECT_EQ(now->value, c.shown->value);
        }
    }

    zub_spec::MenuItem quit = zub_spec::MenuItem::item("Quit", 3);
    gtk.set_dock_menu({ quit });
    ASSERT_TRUE(dock_menu());
    EXPECT_EQ(dock_menu()->size(), 1u);
    gtk.set_dock_menu({});
    EXPECT_FALSE(dock_menu());

    EXPECT_TRUE(dock_visible());
    gtk.set_dock_visible(false);
    EXPECT_FALSE(dock_visible());
}

TEST(StatusState, SharingKeepsAValidRequestButShowsNothing)
{
    Gtk gtk;
    zub_spec::ShareSpec spec { "https://example.com/page", "", { { "Copy", 9, zub_spec::Symbol::Share } } };
    // No window yet: nothing to show it in.
    EXPECT_FALSE(gtk.share(spec));
    EXPECT_FALSE(last_share());
    auto root = testing::open_mapped_window(gtk, 200, 100);
    ASSERT_TRUE(root);
    EXPECT_FALSE(gtk.share(zub_spec::ShareSpec { "not an address", "", {} }));
    EXPECT_FALSE(last_share());
    EXPECT_FALSE(gtk.share(spec)) << "no picker was shown";
    EXPECT_EQ(last_share(), spec);
    EXPECT_FALSE(gtk.share_support());
}

TEST(StatusState, TheCapabilitiesSayWhatTheDesktopShows)
{
    using zub_spec::Cap;
    // Status items, the badge count and progress go over the session bus.
    for (Cap cap : { Cap::StatusItem, Cap::AppBadgeCount, Cap::AppProgress })
        EXPECT_EQ(capability_answer(cap), zub_spec::Support::Emulated) << zub_spec::debug_text(cap);
    for (Cap cap : { Cap::DockMenu, Cap::AppBadgeText, Cap::AppBadgeDot, Cap::DockVisibility, Cap::ShareActions })
        EXPECT_EQ(capability_answer(cap), zub_spec::Support::Unsupported) << zub_spec::debug_text(cap);
}

} // namespace
} // namespace zub_toolkit_gtk
