#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace tb = zub_core::toolbar;
namespace toolbar = zub_pieces::toolbar;
namespace rx = zub_reactive;
using toolbar::EntryKind;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarValue;
using Kind = zub_spec::ToolbarItemKind;

namespace {

class ToolbarEntries : public pieces_support::PiecesTest {
protected:
    void TearDown() override
    {
        PiecesTest::TearDown();
        tb::reset_toolbars();
    }
    std::vector<ToolbarItem> lower(std::vector<toolbar::ToolbarEntry> entries)
    {
        return scope.enter([&] { return toolbar::lower(std::move(entries), tb::Chrome::window(root), 0); });
    }
    std::optional<ToolbarItem> delivered(std::string_view id)
    {
        for (const ToolbarItem& item : tb::delivered(root))
            if (item.id == id)
                return item;
        return std::nullopt;
    }
};

TEST_F(ToolbarEntries, DefaultsLowerToEmptyTitleNoTooltipAndNoAction)
{
    std::vector<toolbar::ToolbarEntry> entries;
    entries.push_back(toolbar::entry("plain", EntryKind { EntryKind::Button {} }));
    entries.push_back(toolbar::toolbar_button("titled", "Reload").with_tooltip("Reload the page").at(4));
    entries.push_back(toolbar::entry("label", EntryKind { EntryKind::Label {} }));
    entries.push_back(toolbar::toolbar_separator("gap"));
    std::vector<ToolbarItem> items = lower(std::move(entries));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "");
    EXPECT_EQ(items[0].tooltip, std::nullopt);
    EXPECT_EQ(items[0].action, 0u);
    EXPECT_EQ(items[0].kind, (Kind { Kind::Button {} }));
    EXPECT_EQ(items[1].title, "Reload");
    EXPECT_EQ(items[1].tooltip, "Reload the page");
    EXPECT_EQ(items[1].placement, 4);
    EXPECT_EQ(items[2].kind, (Kind { Kind::Label {} }));
    EXPECT_EQ(items[3].kind, (Kind { Kind::Space {} }));
}

TEST_F(ToolbarEntries, SegmentedSelectionIsClampedToTheSegments)
{
    auto bound = scope.enter([] { return rx::Signal<std::size_t>::create(7); });
    auto binding = scope.enter([&] { return rx::AnyBinding<std::size_t>::create(bound); });
    std::vector<toolbar::Segment> three { toolbar::segment("a"), toolbar::segment("b"), toolbar::segment("c") };
    std::vector<toolbar::ToolbarEntry> entries;
    entries.push_back(toolbar::entry("none", EntryKind { EntryKind::Segmented { {}, binding } }));
    entries.push_back(toolbar::entry("three", EntryKind { EntryKind::Segmented { three, binding } }));
    std::vector<ToolbarItem> items = lower(std::move(entries));
    const auto* none = std::get_if<Kind::Segmented>(&items[0].kind.value);
    const auto* some = std::get_if<Kind::Segmented>(&items[1].kind.value);
    ASSERT_NE(none, nullptr);
    ASSERT_NE(some, nullptr);
    EXPECT_EQ(none->selected, 0u);
    EXPECT_EQ(some->selected, 2u);
    ASSERT_EQ(some->segments.size(), 3u);
    EXPECT_EQ(some->segments[1].label, "b");

    // A reported choice writes the binding.
    tb::dispatch_toolbar_value(items[1].action, ToolbarValue { ToolbarValue::Select { 1 } });
    EXPECT_EQ(bound.get_untracked(), 1u);
}

TEST_F(ToolbarEntries, ACheckedItemIsPatchedBackToTheCommandsState)
{
    auto state = scope.enter([] { return rx::Signal<bool>::create(false); });
    int ran = 0;
    scope.enter([&] {
        toolbar::contribute(tb::Chrome::window(root),
                            toolbar::into_source(toolbar::toolbar_button("bold", "Bold")
                                                     .command_checked([state] { return state.get(); })
                                                     .action([&ran] { ++ran; })));
    });
    settle();
    std::optional<ToolbarItem> item = delivered("bold");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->kind, (Kind { Kind::Toggle { false } }));

    // Switched to the state the command already reports: no action, shown as the command says.
    tb::dispatch_toolbar_value(item->action, ToolbarValue { ToolbarValue::Toggle { false } });
    settle();
    EXPECT_EQ(ran, 0);
    // Switched on while the command stays off: the action runs, and the control goes back off.
    tb::dispatch_toolbar_value(item->action, ToolbarValue { ToolbarValue::Toggle { true } });
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(delivered("bold")->kind, (Kind { Kind::Toggle { false } }));

    // The command's own change reaches the control.
    state.set(true);
    settle();
    EXPECT_EQ(delivered("bold")->kind, (Kind { Kind::Toggle { true } }));
}

TEST_F(ToolbarEntries, AContributionEndsWithItsScope)
{
    rx::Scope page = scope.create_child();
    auto title = scope.enter([] { return rx::Signal<std::string>::create("One"); });
    page.enter([&] {
        toolbar::contribute(tb::Chrome::window(root), toolbar::into_source(toolbar::toolbar_button("t", title)));
    });
    settle();
    ASSERT_TRUE(delivered("t").has_value());
    EXPECT_EQ(delivered("t")->title, "One");
    title.set("Two");
    settle();
    EXPECT_EQ(delivered("t")->title, "Two");
    page.dispose();
    settle();
    EXPECT_FALSE(delivered("t").has_value());
}

} // namespace
