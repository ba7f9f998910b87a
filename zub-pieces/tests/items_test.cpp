#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/layout/pass_through.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::structure;
namespace rx = zub_reactive;

namespace {

// A record as a list shows it: an id that keys the row, and what the row displays.
struct HistoryPage {
    std::uint64_t id = 0;
    std::string title;
    bool operator==(const HistoryPage&) const = default;
};

using Slot = ItemSlot<HistoryPage, std::uint64_t>;
using Conn = ItemsConn<HistoryPage, std::uint64_t>;

std::vector<HistoryPage> pages(std::initializer_list<std::uint64_t> ids)
{
    std::vector<HistoryPage> out;
    for (auto id : ids)
        out.push_back({ id, "page " + std::to_string(id) });
    return out;
}

struct Source {
    rx::Signal<std::vector<HistoryPage>> data = rx::Signal<std::vector<HistoryPage>>::create(pages({ 1, 2, 3 }));
    std::shared_ptr<int> key_calls = std::make_shared<int>(0);
    std::shared_ptr<Conn> conn = std::make_shared<Conn>(items<HistoryPage, std::uint64_t>(
        [d = data] { return d.get(); },
        [calls = key_calls](const HistoryPage& p) {
            ++*calls;
            return p.id;
        }));
};

} // namespace

TEST(KeyToken, SipHashOfTheKeysBytes)
{
    // Reference values of SipHash-1-3 with the zero key over the byte strings.
    EXPECT_EQ(key_token(std::string_view {}), 3476900567878811119ULL) << "the empty text hashes the byte 0xFF";
    EXPECT_EQ(key_token("a"), 8186225505942432243ULL);
    EXPECT_EQ(key_token(std::uint64_t { 7 }), 7364705619221056123ULL);
    EXPECT_EQ(key_token("hello world!"), 16348622334315420128ULL) << "more than one block";
    EXPECT_NE(key_token("7"), key_token(std::uint64_t { 7 }));
    EXPECT_NE(key_token(std::pair<std::uint64_t, std::string> { 0, "a" }), key_token("a"));
    EXPECT_EQ(key_token(std::string("tab")), key_token("tab"));
    // Whole words, then a tail, then the end byte written alone.
    EXPECT_EQ(key_token("https://news.example.com/articles/1"), 3718796890034946650ULL);
    EXPECT_EQ(key_token(std::pair<std::uint64_t, std::string> { 3, "a tab title of some length" }), 12083665775667244186ULL);
}

// A refresh reuses the tokens of the keys the last snapshot began and ended
// with; whatever changed, each token must be the one its key hashes to.
TEST(RowConnection, RefreshedTokensAreTheKeysTokens)
{
    struct Step {
        std::vector<std::uint64_t> ids;
        const char* why;
        // A local edit made after the refresh, before the next step's data.
        enum { None, MoveFirstToLast, RemoveFirst } edit = None;
    };
    const Step steps[] = {
        { { 1, 2, 3, 4, 5 }, "the first snapshot" },
        { { 1, 2, 3, 4, 5 }, "unchanged" },
        { { 0, 1, 2, 3, 4, 5 }, "one inserted at the top" },
        { { 0, 1, 2, 9, 3, 4, 5 }, "one inserted in the middle" },
        { { 0, 1, 2, 9, 3, 4, 5, 6 }, "one appended" },
        { { 0, 1, 9, 3, 4, 5, 6 }, "one removed", Step::MoveFirstToLast },
        { { 1, 9, 3, 4, 5, 6, 0 }, "the data catches up with a local move" },
        { { 1, 9, 3, 4, 5, 6, 0, 7 }, "after the move, one appended", Step::RemoveFirst },
        { { 9, 3, 4, 5, 6, 1, 7 }, "after a local removal, a move in the data" },
        { { 9, 9, 3, 9 }, "equal keys" },
        { { 9, 3, 9 }, "one of equal keys gone" },
        { { 8, 7, 6 }, "everything replaced" },
        { {}, "empty" },
        { { 4 }, "one again" },
    };
    auto scope = rx::Scope::root().create_child();
    scope.enter([&] {
        Source s;
        for (const Step& step : steps) {
            std::vector<HistoryPage> data;
            for (auto id : step.ids)
                data.push_back({ id, "page " + std::to_string(id) });
            s.data.set(data);
            *s.key_calls = 0;
            std::vector<std::uint64_t> tokens = s.conn->refresh();
            std::vector<std::uint64_t> expected;
            for (auto id : step.ids)
                expected.push_back(key_token(id));
            EXPECT_EQ(tokens, expected) << step.why;
            EXPECT_EQ(s.conn->token_list(), expected) << step.why;
            EXPECT_EQ(*s.key_calls, static_cast<int>(step.ids.size())) << step.why << ": the key function once per item";
            if (step.edit == Step::MoveFirstToLast)
                s.conn->move_row(0, s.conn->len() - 1);
            else if (step.edit == Step::RemoveFirst)
                s.conn->remove_row(0);
        }
    });
    scope.dispose();
    rx::flush_sync();
}

TEST(RowConnection, RefreshedTextTokensAreTheKeysTokens)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        auto data = rx::Signal<std::vector<std::string>>::create({ "a", "b", "c" });
        auto conn = std::make_shared<ItemsConn<std::string, std::string>>(
            items<std::string, std::string>([&] { return data.get(); }, [](const std::string& t) { return t; }));
        const std::vector<std::vector<std::string>> steps = {
            { "a", "b", "c" }, { "top", "a", "b", "c" }, { "top", "a", "B", "c" }, { "top", "a", "c" }, { "c", "a", "top" }, { "" },
        };
        for (const auto& step : steps) {
            data.set(step);
            std::vector<std::uint64_t> expected;
            for (const auto& key : step)
                expected.push_back(key_token(key));
            EXPECT_EQ(conn->refresh(), expected) << step.size() << " rows";
        }
    });
    scope.dispose();
    rx::flush_sync();
}

TEST(RowConnection, SnapshotLookupsAndLocalEdits)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        Source s;
        EXPECT_EQ(s.conn->len(), 0u) << "nothing before the first refresh";
        EXPECT_FALSE(s.conn->slot_at(0));
        std::vector<std::uint64_t> tokens = s.conn->refresh();
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(tokens[1], key_token(std::uint64_t { 2 }));
        EXPECT_EQ(s.conn->token_list(), tokens);
        EXPECT_EQ(s.conn->token_at(2), tokens[2]);
        EXPECT_FALSE(s.conn->token_at(3)) << "the row count is past the end";
        EXPECT_EQ(s.conn->select_ref(0), 1u);
        EXPECT_FALSE(s.conn->select_ref(3));

        s.conn->move_row(0, 2);
        EXPECT_EQ(s.conn->token_list(), (std::vector { tokens[1], tokens[2], tokens[0] })) << "a moved row keeps its token";
        s.conn->move_row(0, 3);
        EXPECT_EQ(s.conn->select_ref(0), 2u) << "a move past the end changes nothing";
        s.conn->remove_row(1);
        EXPECT_EQ(s.conn->len(), 2u);
        EXPECT_EQ(s.conn->select_ref(1), 1u);
        s.conn->remove_row(2);
        EXPECT_EQ(s.conn->len(), 2u);

        // Equal keys share a token; both rows stay.
        s.data.set({ { 5, "a" }, { 5, "b" } });
        auto twins = s.conn->refresh();
        EXPECT_EQ(twins[0], twins[1]);
        EXPECT_EQ(s.conn->len(), 2u);

        s.data.set({});
        EXPECT_TRUE(s.conn->refresh().empty());
        s.conn->move_row(0, 0);
        s.conn->remove_row(0);
        EXPECT_EQ(s.conn->len(), 0u);
    });
    scope.dispose();
    rx::flush_sync();
}

TEST(RowConnection, DataFunctionSeesThePreviousSnapshot)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        auto data = rx::Signal<std::vector<HistoryPage>>::create(pages({ 1, 2 }));
        std::shared_ptr<Conn> conn;
        std::vector<std::size_t> seen;
        conn = std::make_shared<Conn>(items<HistoryPage, std::uint64_t>(
            [&] {
                seen.push_back(conn->len());
                return data.get();
            },
            [](const HistoryPage& p) { return p.id; }));
        (void)conn->refresh();
        (void)conn->refresh();
        EXPECT_EQ(seen, (std::vector<std::size_t> { 0, 2 }));
    });
    scope.dispose();
    rx::flush_sync();
}

namespace {

class RowBuilderTest : public PieceTest {
protected:
    struct Built {
        BuiltRow row;
        RNode host;
    };
    // A row piece is a label whose text follows the slot's item.
    Built build_row(zub_core::list::RowBuilder& builder, std::size_t i)
    {
        RNode host = build(zub_core::build::PieceFn([](BuildCx& cx) {
            return cx.layout_only(std::make_shared<zub_core::layout::PassThrough>(), {}, false);
        }));
        BuiltRow row = scope.enter([&] { return builder(i, host); });
        return { row, host };
    }
};

} // namespace

TEST_F(RowBuilderTest, RowsAreBuiltUnderTheHostAndRebound)
{
    auto s = scope.enter([] { return std::make_unique<Source>(); });
    (void)s->conn->refresh();
    std::vector<Slot> slots;
    auto builder = slot_builder<HistoryPage, std::uint64_t>(s->conn, row_fn<HistoryPage, std::uint64_t>([&](Slot slot) {
        slots.push_back(slot);
        return zub_core::build::PieceFn([](BuildCx& cx) {
            return cx.leaf("zub.label", zub_spec::props::LabelProps { .text = "row" }, {});
        });
    }));
    Built first = build_row(builder, 0);
    EXPECT_EQ(child_count(first.host), 1u);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].item.get_untracked().title, "page 1");

    first.row.rebind(2);
    EXPECT_EQ(slots[0].key.get_untracked(), 3u);
    first.row.rebind(3);
    EXPECT_EQ(slots[0].key.get_untracked(), 3u) << "past the end the row keeps its item";

    Built empty = build_row(builder, 3);
    EXPECT_EQ(child_count(empty.host), 0u) << "nothing is built past the end";
    empty.row.rebind(0);
    EXPECT_EQ(slots.size(), 1u) << "and its rebinder does nothing";

    const long shares = s->conn.use_count();
    s->conn.reset();
    first.row.rebind(1);
    EXPECT_EQ(slots[0].key.get_untracked(), 2u) << "the rebinder keeps the connection alive";
    EXPECT_GE(shares, 2);

    first.row.scope.dispose();
    EXPECT_FALSE(slots[0].key.is_live()) << "the slot goes with the row scope";
    EXPECT_EQ(child_count(first.host), 1u) << "the holder removes the nodes, not the builder";
    first.row.rebind(0);
}
