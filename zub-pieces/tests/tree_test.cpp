#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_pieces/structure/tree.hpp>
#include <zub_reactive/flush.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::structure;
namespace rx = zub_reactive;
namespace ev = zub_spec::events;
namespace props = zub_spec::props;

namespace {

// A node: its key and its parent's key (empty for the top level).
struct Node {
    std::string key;
    std::string parent;
    bool operator==(const Node&) const = default;
};

Branches<Node, std::string> source_of(rx::Signal<std::vector<Node>> nodes)
{
    return branches<Node, std::string>([nodes] { return nodes.get(); }, [](const Node& n) { return n.key; },
                                       [](const Node& n) { return n.parent.empty() ? std::nullopt : std::optional(n.parent); });
}

std::uint64_t tok(std::string_view key) { return key_token(key); }

} // namespace

TEST(TreeData, FlattensNodesIntoTokens)
{
    auto scope = rx::Scope::root().create_child();
    scope.enter([] {
        auto nodes = rx::Signal<std::vector<Node>>::create({
            { "child", "root" }, // listed before its parent
            { "root", "" },
            { "orphan", "missing" }, // a parent that is no node: top level
            { "self", "self" }, // its own child: never reached from the top
            { "twin", "root" },
            { "twin", "" }, // the later twin's parent wins
        });
        auto conn = connect(source_of(nodes));
        EXPECT_EQ(conn->children_len(std::nullopt), 0u) << "nothing before the first refresh";
        auto fingerprint = conn->refresh();
        ASSERT_EQ(fingerprint.size(), 6u);
        EXPECT_EQ(fingerprint[0], (std::pair<std::uint64_t, Parent> { tok("child"), tok("root") }));

        EXPECT_EQ(conn->children_len(std::nullopt), 3u) << "root, orphan and the later twin";
        EXPECT_EQ(conn->child_token(std::nullopt, 0), tok("root"));
        EXPECT_EQ(conn->child_token(std::nullopt, 1), tok("orphan"));
        EXPECT_EQ(conn->child_token(std::nullopt, 3), 0u) << "a position at the count";
        EXPECT_EQ(conn->children_len(tok("root")), 2u) << "the child before its parent and the first twin";
        EXPECT_EQ(conn->children_len(tok("self")), 1u);
        EXPECT_EQ(conn->children_len(tok("nobody")), 0u);

        EXPECT_EQ(conn->parent_of(tok("nobody")), std::nullopt) << "unknown";
        EXPECT_EQ(conn->parent_of(tok("root")), std::make_optional(Parent {})) << "top level";
        EXPECT_EQ(conn->parent_of(tok("child")), std::optional<Parent>(tok("root")));
        EXPECT_EQ(conn->key_of(tok("orphan")), "orphan");
        EXPECT_EQ(conn->key_of(tok("nobody")), std::nullopt);
        EXPECT_EQ(conn->token_of("root"), tok("root"));

        auto slot = conn->slot_for(tok("child"));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->item.get_untracked().parent, "root");
        EXPECT_FALSE(conn->slot_for(tok("nobody")));
        conn->rebind(*slot, tok("orphan"));
        EXPECT_EQ(slot->key.get_untracked(), "orphan");

        // Content changes keep the fingerprint; a change of parent does not.
        nodes.set({ { "root", "" } });
        auto small = conn->refresh();
        nodes.set({ { "root", "" } });
        EXPECT_EQ(conn->refresh(), small);
        nodes.set({});
        EXPECT_TRUE(conn->refresh().empty());
        EXPECT_TRUE(conn->tokens_now().empty());
    });
    scope.dispose();
    rx::flush_sync();
}

namespace {

class TreeTest : public PieceTest {
protected:
    void SetUp() override
    {
        PieceTest::SetUp();
        nodes = scope.enter([] {
            return rx::Signal<std::vector<Node>>::create({ { "a", "" }, { "a1", "a" }, { "a1x", "a1" }, { "b", "" } });
        });
    }

    TreePiece<Node, std::string> make()
    {
        return tree(source_of(nodes), [](ItemSlot<Node, std::string> slot) {
            return zub_core::build::PieceFn([slot](BuildCx& cx) {
                return cx.leaf("zub.label", props::LabelProps { .text = slot.key.get_untracked() }, {});
            });
        });
    }

    std::vector<props::TreePatch::SetExpanded> expansions(RNode node)
    {
        std::vector<props::TreePatch::SetExpanded> out;
        for (const auto& p : patches<props::TreePatch>(node))
            if (const auto* e = std::get_if<props::TreePatch::SetExpanded>(&p.value))
                out.push_back(*e);
        return out;
    }

    std::shared_ptr<zub_core::tree_driver::TreeDriver> outline(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.tree_driver(node); });
    }

    rx::Signal<std::vector<Node>> nodes = rx::Signal<std::vector<Node>>::global({});
};

} // namespace

TEST_F(TreeTest, NativeOutlineExpandsAndCollapsesThroughItsDriver)
{
    std::vector<std::pair<std::string, bool>> changes;
    RNode node = build(make().on_expansion([&](std::string key, bool on) { changes.emplace_back(key, on); }));
    EXPECT_EQ(kind(node), "zub.tree");
    auto d = outline(node);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->child_count(std::nullopt), 2u);
    EXPECT_TRUE(d->is_expandable(tok("a")));
    EXPECT_FALSE(d->is_expandable(tok("b")));
    EXPECT_FALSE(d->is_expanded(tok("a")));

    emit(node, ev::Disclosure { tok("a"), true });
    EXPECT_TRUE(d->is_expanded(tok("a")));
    emit(node, ev::Disclosure { tok("a"), true });
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, bool>> { { "a", true } })) << "the state it holds calls nothing";
    EXPECT_EQ(expansions(node).size(), 1u);

    // A refresh re-expands parents first, even when the children were expanded first.
    emit(node, ev::Disclosure { tok("a1"), true });
    emit(node, ev::Disclosure { tok("a"), false });
    emit(node, ev::Disclosure { tok("a"), true });
    const std::size_t before = expansions(node).size();
    nodes.set({ { "a", "" }, { "a1", "a" }, { "a1x", "a1" }, { "b", "" }, { "c", "" } });
    settle();
    auto after = expansions(node);
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before].token, tok("a"));
    EXPECT_EQ(after[before + 1].token, tok("a1"));

    // A node that goes and comes back is expanded again.
    nodes.set({ { "b", "" } });
    settle();
    nodes.set({ { "a", "" }, { "a1", "a" }, { "b", "" } });
    settle();
    EXPECT_TRUE(d->is_expanded(tok("a")));
}

TEST_F(TreeTest, NativeCapabilityChoiceAndBuiltOnce)
{
    struct Case {
        bool sections, multiple;
        zub_spec::Cap asked;
    };
    for (Case c : { Case { true, false, zub_spec::Cap::TreeSections }, Case { true, true, zub_spec::Cap::Tree },
                    Case { false, false, zub_spec::Cap::Tree } }) {
        kit->set_capability(zub_spec::Cap::Tree, zub_spec::Support::Emulated);
        kit->set_capability(zub_spec::Cap::TreeSections, zub_spec::Support::Emulated);
        kit->set_capability(c.asked, zub_spec::Support::Native);
        EXPECT_EQ(detail::tree_support(c.sections, c.multiple), zub_spec::Support::Native) << c.sections << c.multiple;
    }
    auto piece = make();
    BuildCx cx(root);
    scope.enter([&] { (void)std::move(piece).build(cx); });
    try {
        scope.enter([&] { (void)std::move(piece).build(cx); });
        ADD_FAILURE();
    } catch (const zub_base::Panic& p) {
        EXPECT_EQ(p.text(), "TreePiece built once");
    }
}

TEST_F(TreeTest, NativeSelectionSkipsHeadersAndMovesAreChecked)
{
    std::vector<std::vector<std::string>> selections;
    std::vector<std::string> moved;
    RNode node = build(make()
                           .sections()
                           .on_selection([&](std::vector<std::string> keys) { selections.push_back(keys); })
                           .on_move([&](std::string key, std::optional<std::string> parent, std::optional<std::size_t>) {
                               moved.push_back(key + ">" + parent.value_or("top"));
                           })
                           .movable());
    emit(node, ev::TreeSelected { { tok("a") } });
    emit(node, ev::TreeSelected { { tok("a1"), tok("b"), tok("zz") } });
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_TRUE(selections[0].empty()) << "only a section header: an empty selection";
    EXPECT_EQ(selections[1], (std::vector<std::string> { "a1", "b" })) << "b has no children, so it is a plain row";

    auto d = outline(node);
    ASSERT_TRUE(d->moves);
    EXPECT_TRUE(d->moves->denied(tok("a"), tok("a"), 0)) << "onto itself";
    EXPECT_TRUE(d->moves->denied(tok("a"), tok("a1"), 0)) << "into its own subtree";
    EXPECT_TRUE(d->moves->denied(tok("a1"), tok("b"), 0)) << "into a node that cannot have children";
    EXPECT_TRUE(d->moves->denied(tok("zz"), std::nullopt, 0)) << "a node without a key";
    EXPECT_FALSE(d->moves->denied(tok("a1x"), std::nullopt, 0));
    d->moves->move(tok("a1x"), tok("a"), 1);
    d->moves->move(tok("a"), tok("a1"), 0);
    EXPECT_EQ(moved, (std::vector<std::string> { "a1x>a" }));
}

TEST_F(TreeTest, ComposedTreeShowsVisibleRowsAndExpandsThroughTheOutlineDriver)
{
    kit->set_capability(zub_spec::Cap::Tree, zub_spec::Support::Emulated);
    auto expanded = scope.enter([] { return rx::Signal<std::set<std::string>>::create({}); });
    std::vector<std::pair<std::string, bool>> changes;
    RNode node = build(make().expanded(expanded).on_expansion([&](std::string k, bool on) { changes.emplace_back(k, on); }));
    EXPECT_EQ(kind(node), "zub.list");
    auto rows = zub_core::tree::with_tree([&](TreeOps& t) { return t.list_driver(node); });
    auto d = outline(node);
    ASSERT_TRUE(rows && d);
    EXPECT_EQ(rows->count(), 2u) << "a and b";

    emit(node, ev::Disclosure { tok("a"), true });
    settle();
    EXPECT_EQ(expanded.get_untracked(), (std::set<std::string> { "a" }));
    EXPECT_EQ(rows->count(), 3u) << "a, a1, b";
    EXPECT_TRUE(d->is_expanded(tok("a")));
    emit(node, ev::Disclosure { tok("a1"), true });
    settle();
    EXPECT_EQ(rows->count(), 4u);

    emit(node, ev::Disclosure { tok("a"), false });
    settle();
    EXPECT_EQ(rows->count(), 2u);
    emit(node, ev::Disclosure { tok("a"), true });
    settle();
    EXPECT_EQ(rows->count(), 4u) << "collapsing keeps the descendants' expansion";
    EXPECT_EQ(changes.size(), 4u);
}

namespace {

// Child access for one layout call: children take what they are offered
// (50 points wide without an offer) and their frames are recorded.
class RecordingOps final : public zub_core::layout::LayoutOps {
public:
    zub_geometry::Size measure_child(RNode, zub_spec::Proposal p) override { return { p.width.value_or(50), 10 }; }
    void place_child(RNode, zub_geometry::Rect r) override { placed = r; }
    void place_child_native(RNode, zub_geometry::Rect r) override { placed = r; }
    zub_core::layout::Flex flex_of(RNode) override { return {}; }
    std::vector<RNode> children_of(RNode) override { return {}; }
    zub_geometry::Size measure_leaf(zub_spec::Proposal) override { return {}; }
    std::optional<double> baseline_of(RNode, zub_geometry::Size) override { return std::nullopt; }
    void set_scroll_content(zub_geometry::Size) override {}
    double scroll_bar_inset(bool) override { return 0; }
    zub_geometry::Rect placed {};
};

} // namespace

TEST(TreeIndentLayout, ContentStartsDepthTimesIndentIn)
{
    struct Case {
        double depth, width;
        double x, content_width;
    };
    const RNode child { 5, 1 };
    for (Case c : { Case { 3, 200, 42, 158 }, Case { 3, 30, 30, 0 }, Case { 0, 100, 0, 100 } }) {
        detail::TreeIndent layout(std::make_shared<double>(c.depth), 14);
        RecordingOps ops;
        layout.place(ops, { child }, { 0, 0, c.width, 20 });
        EXPECT_EQ(ops.placed, (zub_geometry::Rect { c.x, 0, c.content_width, 20 })) << c.depth << " at " << c.width;
    }
    detail::TreeIndent layout(std::make_shared<double>(2), 14);
    RecordingOps ops;
    EXPECT_EQ(layout.measure(ops, { child }, { 100, std::nullopt }), (zub_geometry::Size { 100, 10 }));
    EXPECT_EQ(layout.measure(ops, { child }, { std::nullopt, std::nullopt }), (zub_geometry::Size { 78, 10 }));
    EXPECT_EQ(layout.measure(ops, {}, { 100, std::nullopt }), (zub_geometry::Size { 28, 0 }));
}
