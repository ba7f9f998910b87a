#include <set>

#include <gtest/gtest.h>

#include <zub_spec/caps.hpp>

using namespace zub_spec;

TEST(Caps, OrdinalsArePermutation)
{
    std::set<int> seen;
    for (std::size_t i = 0; i < CAP_COUNT; ++i)
        seen.insert(cap_ordinal(static_cast<Cap>(i)));
    EXPECT_EQ(seen.size(), CAP_COUNT);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 90);
}

TEST(Caps, NamesAndOrdinalsFromTheTable)
{
    struct Case {
        Cap cap;
        int index;
        const char* name;
        int ordinal;
    } cases[] = {
        { Cap::SearchField, 0, "SearchField", 80 },
        { Cap::DragDrop, 8, "DragDrop", 0 },
        { Cap::ListEditing, 23, "ListEditing", 76 },
        { Cap::ToolbarSearch, 57, "ToolbarSearch", 44 },
        { Cap::FolderDialog, 44, "FolderDialog", 88 },
        { Cap::ShareActions, 90, "ShareActions", 90 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.cap), c.index) << c.name;
        EXPECT_EQ(debug_text(c.cap), c.name);
        EXPECT_EQ(cap_ordinal(c.cap), c.ordinal) << c.name;
        EXPECT_EQ(cap_from_name(c.name), c.cap);
    }
    EXPECT_EQ(debug_text(static_cast<Cap>(57)), "ToolbarSearch");
    EXPECT_FALSE(cap_from_name("toolbarsearch"));
}

TEST(Caps, SupportLetters)
{
    EXPECT_EQ(support_letter(Support::Native), "N");
    EXPECT_EQ(support_letter(Support::Emulated), "E");
    EXPECT_EQ(support_letter(Support::Unsupported), "-");
}

TEST(Caps, FullDesktopAnswers)
{
    std::set<Cap> emulated, unsupported;
    for (std::size_t i = 0; i < CAP_COUNT; ++i) {
        auto cap = static_cast<Cap>(i);
        if (full_desktop_support(cap) == Support::Emulated)
            emulated.insert(cap);
        if (full_desktop_support(cap) == Support::Unsupported)
            unsupported.insert(cap);
    }
    EXPECT_EQ(emulated, (std::set { Cap::PullRefresh, Cap::Pager, Cap::PullRefreshGesture, Cap::Cover }));
    EXPECT_EQ(unsupported,
              (std::set { Cap::DragDeferredReceipt, Cap::DragFilePromises, Cap::DragExternalMove, Cap::ListDelete,
                          Cap::ListEditing, Cap::Lottie, Cap::NavTabsAdaptive, Cap::NavHeader, Cap::StatusBarHidden }));
    EXPECT_EQ(full_desktop_support(Cap::CoverSheet), Support::Native);
}
