#include <string>

#include <gtest/gtest.h>

#include <zub_pieces/tabs/tab_set.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

using zub_pieces::tabs::Selection;
using zub_pieces::tabs::TabSet;
namespace rx = zub_reactive;

namespace {

using Ids = std::vector<std::string>;

// A set in a scope of its own, with counters of how often each signal notified.
class TabSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope = rx::Scope::root().create_child();
        scope.enter([&] {
            set = TabSet<std::string>::create();
            rx::Effect::create([this] {
                set->tabs.track();
                ++tab_writes;
            });
            rx::Effect::create([this] {
                set->selected.track();
                ++selection_writes;
            });
        });
        tab_writes = selection_writes = 0;
    }
    void TearDown() override
    {
        scope.dispose();
        rx::flush_sync();
    }
    void fill(Ids ids, std::optional<std::string> selected)
    {
        set->tabs.set(std::move(ids));
        set->selected.set(std::move(selected));
        rx::flush_sync();
        tab_writes = selection_writes = 0;
    }
    Ids ids() { return set->tabs.get_untracked(); }
    std::optional<std::string> selected() { return set->selected.get_untracked(); }

    rx::Scope scope;
    std::optional<TabSet<std::string>> set;
    int tab_writes = 0;
    int selection_writes = 0;
};

} // namespace

TEST_F(TabSetTest, EmptySetRefusesEverything)
{
    EXPECT_FALSE(set->contains("a"));
    EXPECT_FALSE(set->select("a"));
    EXPECT_FALSE(set->close("a"));
    EXPECT_FALSE(set->move_to("a", 0));
    set->select_next(false);
    rx::flush_sync();
    EXPECT_EQ(tab_writes + selection_writes, 0);
}

TEST_F(TabSetTest, OpenAddsOnceAndSelectsWhenAsked)
{
    set->open("a", Selection::Behind);
    rx::flush_sync();
    EXPECT_EQ(ids(), Ids { "a" });
    EXPECT_EQ(selected(), "a") << "nothing was selected";
    EXPECT_EQ(tab_writes, 1);
    EXPECT_EQ(selection_writes, 1) << "one batch";
    set->open("b", Selection::Behind);
    EXPECT_EQ(selected(), "a");
    set->open("a", Selection::Behind);
    EXPECT_EQ(ids(), (Ids { "a", "b" }));
    set->open("b", Selection::Selected);
    EXPECT_EQ(selected(), "b");

    fill({ "a" }, "gone");
    set->open("c", Selection::Behind);
    EXPECT_EQ(selected(), "gone") << "a selection of an unlisted id still counts";
}

TEST_F(TabSetTest, CloseRepairsTheSelection)
{
    struct Case {
        Ids before;
        std::optional<std::string> selected;
        std::string closed;
        Ids after;
        std::optional<std::string> selected_after;
        bool selection_written;
    };
    const Case cases[] = {
        { { "a" }, "a", "a", {}, std::nullopt, true },
        { { "a", "b", "c" }, "b", "b", { "a", "c" }, "c", true },
        { { "a", "b", "c" }, "c", "c", { "a", "b" }, "b", true },
        { { "a", "b", "c" }, "a", "b", { "a", "c" }, "a", false },
        { { "a", "b", "a" }, "a", "a", { "b", "a" }, "b", true },
    };
    for (const Case& c : cases) {
        fill(c.before, c.selected);
        EXPECT_TRUE(set->close(c.closed));
        rx::flush_sync();
        EXPECT_EQ(ids(), c.after) << c.closed;
        EXPECT_EQ(selected(), c.selected_after) << c.closed;
        EXPECT_EQ(selection_writes, c.selection_written ? 1 : 0) << c.closed;
        EXPECT_EQ(tab_writes, 1);
    }
    fill({ "a" }, "a");
    EXPECT_FALSE(set->close("x"));
    EXPECT_EQ(ids(), Ids { "a" });
}

TEST_F(TabSetTest, SelectAndCyclicStep)
{
    fill({ "a", "b", "c" }, std::nullopt);
    EXPECT_FALSE(set->select("x"));
    EXPECT_EQ(selected(), std::nullopt);
    set->select_next(false);
    EXPECT_EQ(selected(), "b") << "nothing valid selected: forward gives index 1";
    fill({ "a", "b", "c" }, "gone");
    set->select_next(true);
    EXPECT_EQ(selected(), "c") << "backward gives the last";
    set->select_next(false);
    EXPECT_EQ(selected(), "a") << "wraps";
    fill({ "a" }, "a");
    set->select_next(true);
    rx::flush_sync();
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(selection_writes, 1) << "one tab: the same selection is written again";
    EXPECT_TRUE(set->select("a"));
}

TEST_F(TabSetTest, MoveClampsAndSkipsANoOp)
{
    fill({ "a", "b", "c", "d" }, "a");
    EXPECT_TRUE(set->move_to("a", 99));
    EXPECT_EQ(ids(), (Ids { "b", "c", "d", "a" }));
    EXPECT_TRUE(set->move_to("d", 0));
    EXPECT_EQ(ids(), (Ids { "d", "b", "c", "a" }));
    rx::flush_sync();
    tab_writes = 0;
    EXPECT_TRUE(set->move_to("b", 1));
    rx::flush_sync();
    EXPECT_EQ(tab_writes, 0) << "a move to the same place notifies nobody";
    EXPECT_EQ(selected(), "a") << "moves never touch the selection";
}
