#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "visit.hpp"

#include <zub_model/undo.hpp>
#include <zub_reactive/flush.hpp>

using namespace zub_model;
namespace rx = zub_reactive;

namespace {

using zub_model::testing::Visit;

struct UndoFixture : ::testing::Test {
    Store<Visit> store { Keyed<Visit>({ { 1, "a", 0 }, { 2, "b", 0 } }) };
    UndoStack stack = UndoStack::create(10);

    void SetUp() override { stack.watch(store); }

    Field<Visit, std::string> title(std::uint64_t h) { return store.elem(h).field<&Visit::title>(); }
    Field<Visit, std::int64_t> visits(std::uint64_t h) { return store.elem(h).field<&Visit::visits>(); }
    std::string title_of(std::uint64_t h) { return title(h).get_untracked().value_or("<absent>"); }
    void end_turn() { rx::flush_sync(); }
    void insert(Visit v)
    {
        store.restructure("insert", Op::Insert, v.id, [&](Keyed<Visit>& c) {
            c.items.push_back(v);
            c.stale = true;
        });
    }
};

} // namespace

TEST_F(UndoFixture, OneUnitPerTurnTitledByItsFirstChange)
{
    visits(1).set(4);
    title(2).set("b2");
    end_turn();
    EXPECT_EQ(stack.undo_count(), 1u);
    EXPECT_TRUE(stack.can_undo().get_untracked());
    EXPECT_FALSE(stack.can_redo().get_untracked());
    EXPECT_EQ(stack.undo_title().get_untracked(), "Last visit");

    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(visits(1).get_untracked(), 0);
    EXPECT_EQ(title_of(2), "b");
    EXPECT_TRUE(stack.can_redo().get_untracked());
    EXPECT_EQ(stack.redo_title().get_untracked(), "Last visit");
    EXPECT_EQ(stack.pending_count(), 0u) << "the replay is not captured";

    EXPECT_TRUE(stack.redo());
    EXPECT_EQ(visits(1).get_untracked(), 4);
    EXPECT_EQ(title_of(2), "b2");
    EXPECT_FALSE(stack.redo());
}

TEST_F(UndoFixture, UndoBeforeTheTurnEndsSealsFirst)
{
    title(1).set("x");
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(title_of(1), "a");
}

TEST_F(UndoFixture, NewWorkEmptiesRedoButAnEmptyTurnKeepsIt)
{
    title(1).set("x");
    end_turn();
    stack.undo();
    end_turn();
    EXPECT_EQ(stack.redo_count(), 1u) << "a turn that captured nothing";
    title(2).set("y");
    end_turn();
    EXPECT_EQ(stack.redo_count(), 0u);
}

TEST_F(UndoFixture, GroupsRefuseUndoAndSealOnceWithTheOutermostTitle)
{
    {
        UndoGroup outer = stack.begin_group("rename-all");
        title(1).set("x");
        end_turn();
        {
            UndoGroup inner = stack.begin_group("inner");
            title(2).set("y");
            end_turn();
            EXPECT_FALSE(stack.undo());
        }
        EXPECT_EQ(stack.undo_count(), 0u) << "inner groups do not seal";
    }
    EXPECT_EQ(stack.undo_count(), 1u);
    EXPECT_EQ(stack.undo_title().get_untracked(), "Rename all");
    stack.undo();
    EXPECT_EQ(title_of(1), "a");
    EXPECT_EQ(title_of(2), "b");
}

TEST_F(UndoFixture, LimitKeepsTheNewestUnits)
{
    UndoStack small = UndoStack::create(0);
    small.watch(store);
    for (const char* t : { "1", "2", "3" }) {
        title(1).set(t);
        end_turn();
    }
    EXPECT_EQ(small.undo_count(), 1u) << "0 behaves as 1";
    EXPECT_EQ(stack.undo_count(), 3u);
}

TEST_F(UndoFixture, IgnoredChanges)
{
    with_author("database", [&] { title(1).set("db"); });
    announce({ store.key(), 1, field_key("title") }, "title"); // no prior value
    announce({ store.key(), COLLECTION_KEY }, "bulk");
    announce({ 123456, 1 }, "unwatched");
    end_turn();
    EXPECT_EQ(stack.undo_count(), 0u);

    title(1).set("x");
    end_turn();
    title(1).set("y");
    announce({ store.key() }, "whole store");
    EXPECT_EQ(stack.undo_count(), 0u);
    EXPECT_EQ(stack.pending_count(), 0u);
    EXPECT_FALSE(stack.can_undo().get_untracked());
}

TEST_F(UndoFixture, InsertUndoesAsDeleteAndRedoesAtItsPosition)
{
    insert({ 3, "c", 0 });
    end_turn();
    ASSERT_EQ(stack.undo_count(), 1u);
    EXPECT_EQ(stack.undo_title().get_untracked(), "Insert");
    stack.undo();
    EXPECT_EQ(store.keys(), (std::vector<std::uint64_t> { 1, 2 }));
    stack.redo();
    EXPECT_EQ(store.keys(), (std::vector<std::uint64_t> { 1, 2, 3 }));

    // Redo at a position that is no longer below the count appends.
    stack.undo();
    store.depopulate_many({ 1, 2 });
    stack.redo();
    EXPECT_EQ(store.keys(), (std::vector<std::uint64_t> { 3 }));
}

TEST_F(UndoFixture, CheckpointRestoresTheHistoryExactly)
{
    title(1).set("x");
    end_turn();
    UndoCheckpoint saved = stack.checkpoint();
    {
        UndoGroup job = stack.begin_group("import");
        title(2).set("y");
    }
    EXPECT_EQ(stack.undo_count(), 2u);
    EXPECT_EQ(stack.undo_title().get_untracked(), "Import");
    stack.restore_checkpoint(saved);
    EXPECT_EQ(stack.undo_count(), 1u);
    EXPECT_EQ(stack.undo_title().get_untracked(), "Title");
    EXPECT_EQ(title_of(2), "y") << "the stores are not touched";
}

TEST_F(UndoFixture, ContextHookRestoresTheNewestContextOrTheBase)
{
    int selection = 0;
    std::vector<int> restored;
    ContextHook hook;
    hook.capture = [&] { return share_value(selection); };
    hook.restore = [&](const SharedValue& v) { restored.push_back(*value_as<int>(v)); };
    hook.base = share_value(-1);
    stack.set_context_hook(hook);

    selection = 1;
    title(1).set("x");
    end_turn();
    selection = 2;
    title(1).set("y");
    end_turn();
    stack.undo();
    stack.undo();
    EXPECT_EQ(restored, (std::vector<int> { 1, -1 }));
}

TEST_F(UndoFixture, AReplayThatThrowsKeepsItsUnitAndLaterChangesAreCaptured)
{
    title(1).set("x");
    end_turn();
    title(2).set("y");
    end_turn();
    ASSERT_EQ(stack.undo_count(), 2u);

    // Another listener of the store (a database sink, say) fails on the replay's writes.
    bool failing = true;
    std::uint64_t sink = install_change_sink([&](const Change& change) {
        if (failing && change.author)
            throw std::runtime_error(std::string("cannot write for ") + change.author);
    });
    EXPECT_THROW(stack.undo(), std::runtime_error);
    EXPECT_EQ(stack.undo_count(), 2u) << "the unit being undone is back where it was";
    EXPECT_EQ(stack.redo_count(), 0u);
    EXPECT_EQ(stack.undo_title().get_untracked(), "Title");

    title(1).set("z");
    EXPECT_EQ(stack.pending_count(), 1u) << "changes after the failure are captured again";
    end_turn();
    EXPECT_EQ(stack.undo_count(), 3u);

    failing = false;
    EXPECT_TRUE(stack.undo());
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(title_of(1), "x");
    EXPECT_EQ(title_of(2), "b") << "the kept unit is undone once the store accepts writes";
    failing = true;
    ASSERT_EQ(stack.redo_count(), 2u);
    EXPECT_THROW(stack.redo(), std::runtime_error);
    EXPECT_EQ(stack.redo_count(), 2u) << "a failed redo keeps its unit on the redo list";
    EXPECT_EQ(stack.undo_count(), 1u);
    failing = false;
    EXPECT_TRUE(stack.redo());
    EXPECT_EQ(title_of(2), "y");
    remove_change_sink(sink);
}

TEST_F(UndoFixture, TitlesGoThroughTheGivenTitleFunction)
{
    stack.set_title_fn([](const char* title) { return std::string("Undo ") + title; });
    visits(1).set(4);
    end_turn();
    EXPECT_EQ(stack.undo_title().get_untracked(), "Undo last_visit") << "the raw title, not the humanised one";
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(stack.redo_title().get_untracked(), "Undo last_visit");
    EXPECT_EQ(stack.undo_title().get_untracked(), "");
}

TEST(UndoTitles, Humanised)
{
    EXPECT_EQ(default_undo_title("last_visit"), "Last visit");
    EXPECT_EQ(default_undo_title("undo"), "Undo");
    EXPECT_EQ(default_undo_title("re-order_tabs"), "Re order tabs");
    EXPECT_EQ(default_undo_title("Éclair"), "Éclair");
    EXPECT_EQ(default_undo_title(""), "");
}

TEST(UndoLifetime, DroppingTheStackRemovesItsSinkAndValueRequest)
{
    EXPECT_FALSE(values_wanted());
    {
        UndoStack stack = UndoStack::create(5);
        EXPECT_TRUE(values_wanted());
        EXPECT_TRUE(sinks_active());
    }
    EXPECT_FALSE(values_wanted());
    EXPECT_FALSE(sinks_active());
    rx::flush_sync(); // the turn-end callback outlives the stack and does nothing
}
