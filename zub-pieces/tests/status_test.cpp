#include <gtest/gtest.h>

#include <zub_core/menu/menu.hpp>
#include <zub_core/status/status.hpp>
#include <zub_pieces/status/status.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace {

using namespace zub_pieces::status;
using zub_pieces::menus::menu_entry;
using zub_pieces::menus::MenuEntry;
using zub_spec::StatusItemSpec;

class StatusItems : public pieces_support::PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        zub_core::status::reset_status();
    }
    void TearDown() override
    {
        zub_core::status::reset_status();
        PiecesTest::TearDown();
    }
};

zub_spec::StatusImage bitmap(std::uint32_t width, std::uint32_t height, double scale)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4, 0xff);
    return zub_spec::StatusImage::make(width, height, scale, bytes).value();
}

TEST_F(StatusItems, AnEmptyItemLowersToEmptyTextsAndNoActions)
{
    StatusItemSpec spec = StatusItem::lower(StatusItem {}, "clock");
    EXPECT_EQ(spec.id, "clock");
    EXPECT_EQ(spec.title, "");
    EXPECT_EQ(spec.tooltip, "");
    EXPECT_TRUE(spec.menu.empty());
    EXPECT_EQ(spec.action, 0u);
    EXPECT_FALSE(spec.click);
    EXPECT_FALSE(spec.icon.has_value());
    EXPECT_FALSE(spec.template_image);
}

TEST_F(StatusItems, ActionsAreRegisteredAndRunFromTheirIds)
{
    int clicked = 0, chosen = 0;
    StatusItem item;
    item.title = zub_pieces::sources::TextSource::fixed("Sync");
    item.tooltip = zub_pieces::sources::TextSource::fixed("Syncing now");
    item.action = [&] { ++clicked; };
    item.menu = zub_pieces::menus::MenuSource { std::vector<MenuEntry> { menu_entry("Pause").action([&] { ++chosen; }) } };
    StatusItemSpec spec = StatusItem::lower(std::move(item), "sync");
    EXPECT_EQ(spec.title, "Sync");
    EXPECT_EQ(spec.tooltip, "Syncing now");
    ASSERT_EQ(spec.menu.size(), 1u);
    ASSERT_NE(spec.action, 0u);
    // A menu opens on click, so the click is not reported on its own.
    EXPECT_FALSE(spec.click);
    zub_core::menu::dispatch_menu_action(spec.action);
    zub_core::menu::dispatch_menu_action(std::get<zub_spec::MenuItem::Item>(spec.menu[0].value).action);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(zub_core::status::action_ids(spec).back(), spec.action);
}

TEST_F(StatusItems, IconAndRasterDecideTheTemplateFlag)
{
    StatusItemSpec raster_then_icon
        = StatusItem::lower(StatusItem {}.raster(bitmap(2, 2, 1)).icon(zub_spec::Symbol::Add), "a");
    EXPECT_TRUE(raster_then_icon.image.has_value());
    EXPECT_TRUE(raster_then_icon.template_image);
    EXPECT_EQ(raster_then_icon.icon, zub_spec::Icon::symbol(zub_spec::Symbol::Add));

    StatusItem named;
    named.image = zub_spec::Icon { zub_spec::Icon::Named { "logo" } };
    StatusItemSpec icon_then_raster = StatusItem::lower(std::move(named).icon(zub_spec::Symbol::Add).raster(bitmap(4, 36, 2)), "b");
    EXPECT_FALSE(icon_then_raster.template_image);
    EXPECT_EQ(icon_then_raster.icon, zub_spec::Icon::symbol(zub_spec::Symbol::Add)) << "the named image is dropped";
    // The raster is shared, not copied.
    EXPECT_EQ(icon_then_raster.image->display_size().height, 18);
}

TEST_F(StatusItems, AShownItemFollowsItsTextsAndIsRemovedWithItsActions)
{
    auto count = scope.enter([] { return zub_reactive::Signal<int>::create(1); });
    int clicked = 0;
    StatusItem item;
    item.title = zub_pieces::sources::TextSource::dynamic([count] { return std::to_string(count.get()) + " new"; });
    item.action = [&] { ++clicked; };
    StatusItemHandle handle = scope.enter([&] { return std::move(item).show("mail"); });
    ASSERT_EQ(kit->status_items().size(), 1u);
    EXPECT_EQ(kit->status_items()[0].title, "1 new");
    std::uint64_t first_action = kit->status_items()[0].action;
    EXPECT_TRUE(kit->status_items()[0].click);

    count.set(3);
    settle();
    ASSERT_EQ(kit->status_items().size(), 1u);
    EXPECT_EQ(kit->status_items()[0].title, "3 new");
    std::uint64_t action = kit->status_items()[0].action;
    EXPECT_FALSE(zub_core::menu::has_action(first_action)) << "the replaced description's click is released";
    zub_core::menu::dispatch_menu_action(action);
    EXPECT_EQ(clicked, 1);

    std::move(handle).remove();
    EXPECT_TRUE(kit->status_items().empty());
    EXPECT_TRUE(zub_core::status::status_items().empty());
    EXPECT_FALSE(zub_core::menu::has_action(action));
    count.set(4);
    settle();
    EXPECT_TRUE(kit->status_items().empty()) << "a removed item does not come back";
}

TEST_F(StatusItems, GtkHasNoStatusItemsButTheServiceKeepsThem)
{
    // The recording toolkit stands in for any backend; the state is read back from the service.
    StatusItemHandle handle = scope.enter([] {
        StatusItem item;
        item.title = zub_pieces::sources::TextSource::fixed("A");
        return std::move(item).show("a");
    });
    ASSERT_EQ(zub_core::status::status_items().size(), 1u);
    EXPECT_EQ(zub_core::status::status_items()[0].title, "A");
    std::move(handle).remove();
}

} // namespace
