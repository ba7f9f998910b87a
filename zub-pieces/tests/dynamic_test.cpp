#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/layout/stack.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::structure;
namespace rx = zub_reactive;

namespace {

// A label piece that counts its builds and records its node.
struct Labels {
    std::vector<std::string> built;
    std::vector<RNode> nodes;

    zub_core::build::PieceFn label(std::string text)
    {
        return zub_core::build::PieceFn([this, text](BuildCx& cx) {
            built.push_back(text);
            RNode n = cx.leaf("zub.label", zub_spec::props::LabelProps { .text = text }, {});
            nodes.push_back(n);
            return n;
        });
    }
};

class DynamicTest : public PieceTest {
protected:
    template <class T>
    rx::Signal<T> signal(T value)
    {
        return scope.enter([&] { return rx::Signal<T>::create(std::move(value)); });
    }
    std::string text_of(RNode node) { return view_of(node).props_as<zub_spec::props::LabelProps>()->text; }
    Labels labels;
};

} // namespace

TEST_F(DynamicTest, KeyedRebuildsOnlyForADifferentKey)
{
    auto key = signal<std::string>("a");
    RNode host = build(keyed([key] { return std::optional<std::string>(key.get()); },
                             [this](const std::string& k) { return labels.label(k); }));
    EXPECT_EQ(labels.built, (std::vector<std::string> { "a" }));
    EXPECT_EQ(child_count(host), 1u);

    rx::batch([&] {
        key.set("b");
        key.set("a");
    });
    EXPECT_EQ(labels.built.size(), 1u) << "a → b → a in one turn rebuilds nothing";
    key.set("a");
    settle();
    EXPECT_EQ(labels.built.size(), 1u) << "an equal key rebuilds nothing";

    RNode first = labels.nodes.at(0);
    key.set("b");
    settle();
    EXPECT_EQ(labels.built, (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(exists(first)) << "the old content is removed";
    ASSERT_EQ(children(host).size(), 1u);
    EXPECT_EQ(text_of(children(host)[0]), "b");
}

TEST_F(DynamicTest, KeyedAbsentKeyShowsNothing)
{
    auto key = signal<std::optional<int>>(std::nullopt);
    RNode host = build(keyed([key] { return key.get(); }, [this](int k) { return labels.label(std::to_string(k)); }));
    EXPECT_EQ(child_count(host), 0u);
    key.set(3);
    settle();
    EXPECT_EQ(child_count(host), 1u);
    key.set(std::nullopt);
    settle();
    EXPECT_EQ(child_count(host), 0u);

    auto index = signal<int>(1);
    RNode always = build(switch_on([index] { return index.get(); }, [this](int k) { return labels.label(std::to_string(k)); }));
    EXPECT_EQ(child_count(always), 1u) << "a switch always shows content";
}

TEST_F(DynamicTest, KeyedCatchesAKeyThatMovedDuringTheFirstBuild)
{
    auto key = signal<int>(1);
    RNode host = build(switch_on([key] { return key.get(); }, [this, key](int k) {
        if (k == 1)
            key.set(2); // the first content changes the key it was built for
        return labels.label(std::to_string(k));
    }));
    settle();
    EXPECT_EQ(labels.built, (std::vector<std::string> { "1", "2" })) << "stale content is replaced at once";
    EXPECT_EQ(text_of(children(host).at(0)), "2");
}

TEST_F(DynamicTest, WhenBuildsTheOtherBranchOncePerChange)
{
    auto on = signal(true);
    RNode host = build(when([on] { return on.get(); }, [this] { return labels.label("then"); })
                           .otherwise([this] { return labels.label("first otherwise"); })
                           .otherwise([this] { return labels.label("otherwise"); }));
    EXPECT_EQ(labels.built, (std::vector<std::string> { "then" }));
    rx::batch([&] {
        on.set(false);
        on.set(true);
    });
    EXPECT_EQ(labels.built.size(), 1u);
    on.set(false);
    settle();
    on.set(false);
    settle();
    EXPECT_EQ(labels.built, (std::vector<std::string> { "then", "otherwise" })) << "the last otherwise wins";
    on.set(true);
    settle();
    EXPECT_EQ(labels.built.size(), 3u);
    EXPECT_EQ(child_count(host), 1u);

    auto shown = signal(false);
    RNode lone = build(when([shown] { return shown.get(); }, [this] { return labels.label("lone"); }));
    EXPECT_EQ(child_count(lone), 0u) << "false without an otherwise shows nothing";
}

TEST_F(DynamicTest, WhenCatchesAConditionThatFlippedDuringTheFirstBuild)
{
    auto on = signal(true);
    RNode host = build(when([on] { return on.get(); },
                            [this, on] {
                                on.set(false);
                                return labels.label("then");
                            })
                           .otherwise([this] { return labels.label("otherwise"); }));
    settle();
    EXPECT_EQ(labels.built, (std::vector<std::string> { "then", "otherwise" }));
    EXPECT_EQ(text_of(children(host).at(0)), "otherwise");
}

TEST_F(DynamicTest, NestedContentGoesWithItsOuterScope)
{
    auto outer = signal(true);
    auto inner = signal(1);
    int inner_runs = 0;
    build(when([outer] { return outer.get(); }, [this, inner, &inner_runs] {
        return switch_on(
            [inner, &inner_runs] {
                ++inner_runs;
                return inner.get();
            },
            [this](int k) { return labels.label("inner " + std::to_string(k)); });
    }));
    const int runs = inner_runs;
    outer.set(false);
    settle();
    inner.set(2);
    settle();
    EXPECT_EQ(inner_runs, runs) << "the inner watch went with the outer branch";
}

TEST_F(DynamicTest, HostLeftTheTreeIgnoresChanges)
{
    auto key = signal(1);
    RNode host = build(switch_on([key] { return key.get(); }, [this](int k) { return labels.label(std::to_string(k)); }));
    zub_core::tree::with_tree([&](TreeOps& t) { t.remove_subtree(host); });
    key.set(2);
    settle();
    EXPECT_EQ(labels.built.size(), 1u);
}

namespace {

struct Tile {
    std::string key;
    std::string title;
    bool operator==(const Tile&) const = default;
};

} // namespace

TEST_F(DynamicTest, EachReconcilesRowsByToken)
{
    auto data = signal<std::vector<Tile>>({ { "a", "A" }, { "b", "B" }, { "c", "C" } });
    int data_calls = 0;
    std::vector<ItemSlot<Tile, std::string>> slots;
    RNode host = build(each(items<Tile, std::string>(
                                [data, &data_calls] {
                                    ++data_calls;
                                    return data.get();
                                },
                                [](const Tile& t) { return t.key; }),
                            [this, &slots](ItemSlot<Tile, std::string> slot) {
                                slots.push_back(slot);
                                return labels.label(slot.key.get_untracked());
                            }));
    EXPECT_EQ(data_calls, 2) << "once untracked for the rows, once tracked by the watch";
    std::vector<RNode> rows = children(host);
    ASSERT_EQ(rows.size(), 3u);

    // c moves to the front and b changes its content: nothing is built again.
    data.set({ { "c", "C" }, { "a", "A" }, { "b", "Bee" } });
    settle();
    EXPECT_EQ(labels.built.size(), 3u);
    EXPECT_EQ(children(host), (std::vector<RNode> { rows[2], rows[0], rows[1] })) << "a moved row keeps its node";
    EXPECT_EQ(slots[1].item.get_untracked().title, "Bee");

    // A new key gets a new row; a gone key loses its row; a duplicate gets a second row.
    data.set({ { "c", "C" }, { "d", "D" }, { "c", "C2" } });
    settle();
    std::vector<RNode> now = children(host);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], rows[2]);
    EXPECT_FALSE(exists(rows[0]));
    EXPECT_FALSE(exists(rows[1]));
    EXPECT_EQ(labels.built, (std::vector<std::string> { "a", "b", "c", "d", "c" }));
    RNode second_c = now[2];

    data.set({ { "c", "C" } });
    settle();
    EXPECT_EQ(children(host), (std::vector<RNode> { rows[2] }));
    EXPECT_FALSE(exists(second_c)) << "the later duplicate is the one removed";

    data.set({});
    settle();
    EXPECT_TRUE(children(host).empty());
}

TEST_F(DynamicTest, EachRowsAreTheEnclosingStacksChildren)
{
    auto data = signal<std::vector<Tile>>({ { "a", "A" }, { "b", "B" } });
    kit->set_natural_size("zub.label", { 10, 20 });
    RNode column = build(zub_core::build::PieceFn([&](BuildCx& cx) {
        RNode c = cx.layout_only(std::make_shared<zub_core::layout::StackLayout>(5, zub_core::layout::Across::Start, zub_core::layout::Axis::Vertical), {}, false);
        BuildCx inner(c);
        static_cast<void>(zub_core::build::build(
            each(items<Tile, std::string>([data] { return data.get(); }, [](const Tile& t) { return t.key; }),
                 [this](ItemSlot<Tile, std::string> slot) { return labels.label(slot.key.get_untracked()); }),
            inner));
        return c;
    }));
    layout();
    auto frame = [&](RNode n) { return *zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(n); }); };
    ASSERT_EQ(labels.nodes.size(), 2u);
    EXPECT_EQ(frame(labels.nodes[1]).y - frame(labels.nodes[0]).y, 25) << "the column's spacing goes between the rows";
    (void)column;
}

TEST_F(DynamicTest, EachCatchesDataThatChangedDuringTheFirstBuild)
{
    auto data = signal<std::vector<Tile>>({ { "a", "A" } });
    RNode host = build(each(items<Tile, std::string>([data] { return data.get(); }, [](const Tile& t) { return t.key; }),
                            [this, data](ItemSlot<Tile, std::string> slot) {
                                if (slot.key.get_untracked() == "a")
                                    data.set({ { "a", "A" }, { "b", "B" } });
                                return labels.label(slot.key.get_untracked());
                            }));
    settle();
    EXPECT_EQ(children(host).size(), 2u) << "the first run reconciles tokens that differ from the build's";
}

TEST_F(DynamicTest, GuardedPageWithoutAPageIsAnEmptyLabel)
{
    RNode node = build(guarded_page(Case {}));
    EXPECT_EQ(view_of(node).kind, "zub.label");
    EXPECT_EQ(text_of(node), "");
}
