#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_pieces/structure/items.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

using namespace zub_pieces::structure;
namespace rx = zub_reactive;

namespace {

// A record as a list shows it: an id that keys the row, and what the row displays.
struct HistoryPage {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    bool operator==(const HistoryPage&) const = default;
};

using Slot = ItemSlot<HistoryPage, std::uint64_t>;

HistoryPage page(std::uint64_t id, std::string title) { return HistoryPage { id, "https://example.org/" + std::to_string(id), std::move(title) }; }

// A list over history records: the data is a signal of the current records,
// each row's key the record's id.
struct RecordList {
    rx::Signal<std::vector<HistoryPage>> data = rx::Signal<std::vector<HistoryPage>>::create({ page(1, "one"), page(2, "two"), page(3, "three") });
    std::shared_ptr<ItemsConn<HistoryPage, std::uint64_t>> conn = std::make_shared<ItemsConn<HistoryPage, std::uint64_t>>(
        items<HistoryPage, std::uint64_t>([d = data] { return d.get(); }, [](const HistoryPage& p) { return p.id; }));
    std::vector<Slot> slots;
    // One signal made by each row's content, to see which scope owns it.
    std::vector<rx::Signal<int>> content;
    zub_base::SharedFunction<BuiltRow(std::size_t)> build = slot_builder<HistoryPage, std::uint64_t>(conn, [this](Slot slot) {
        slots.push_back(slot);
        content.push_back(rx::Signal<int>::create(0));
    });

    RecordList() { conn->refresh(); }
    std::string title(std::size_t slot) const { return slots[slot].item.get_untracked().title; }
    std::uint64_t key(std::size_t slot) const { return slots[slot].key.get_untracked(); }
};

} // namespace

TEST(RecordList, RowsAreBuiltOnDemandAndRebound)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        RecordList list;
        BuiltRow first = list.build(0);
        BuiltRow last = list.build(2);
        ASSERT_EQ(list.slots.size(), 2u);
        EXPECT_EQ(list.key(0), 1u);
        EXPECT_EQ(list.title(1), "three");

        first.rebind(1);
        EXPECT_EQ(list.key(0), 2u);
        EXPECT_EQ(list.title(0), "two");
        first.rebind(3);
        EXPECT_EQ(list.key(0), 2u) << "an index past the end leaves the row as it was";

        list.data.set({ page(1, "one"), page(2, "second"), page(3, "three") });
        EXPECT_EQ(list.title(0), "two") << "a built row shows what it was last given";
        list.conn->refresh();
        first.rebind(1);
        EXPECT_EQ(list.title(0), "second");

        BuiltRow again = list.build(1);
        ASSERT_EQ(list.slots.size(), 3u);
        EXPECT_NE(list.slots[2].item.key(), list.slots[0].item.key()) << "two rows of one index get separate slots";
        EXPECT_EQ(list.title(2), "second");
    });
    scope.dispose();
    rx::flush_sync();
}

TEST(RecordList, RowsPastTheEndAndDisposedRows)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        RecordList list;
        BuiltRow empty = list.build(3);
        EXPECT_TRUE(list.slots.empty()) << "nothing is built past the end";
        empty.rebind(0);
        EXPECT_TRUE(list.slots.empty()) << "and its rebinder does nothing, even for a row that exists";

        BuiltRow row = list.build(0);
        ASSERT_EQ(list.content.size(), 1u);
        row.scope.dispose();
        EXPECT_FALSE(list.content[0].is_live()) << "the content scope goes with the row scope";
        EXPECT_FALSE(list.slots[0].key.is_live());
        row.rebind(2); // writes to signals of a disposed scope are dropped

        // A handler acting on a row reads the records without subscribing and finds its record by id.
        int runs = 0;
        rx::Effect::create([&] {
            ++runs;
            rx::untrack([&] {
                auto records = list.data.get_untracked();
                auto it = std::find_if(records.begin(), records.end(), [](const HistoryPage& p) { return p.id == 3; });
                ASSERT_NE(it, records.end());
                EXPECT_EQ(it->title, "three");
            });
        });
        rx::flush_sync();
        list.data.set({});
        rx::flush_sync();
        EXPECT_EQ(runs, 1) << "the handler's read subscribed to nothing";
    });
    scope.dispose();
    rx::flush_sync();
}
