#pragma once

// The tree piece: hierarchical data as a native outline (a "zub.tree" leaf
// with an outline driver), or, where the toolkit has none, as a composed
// list of the visible rows, each indented by its depth behind a disclosure
// glyph. Both forms read the same options; rows are known by node tokens,
// so expansion and selection survive data changes without any mapping.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <zub_base/panic.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/structure/branches.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_spec/caps.hpp>

namespace zub_pieces::structure {

namespace detail {

// The indentation layout of a composed tree row: depth × indent points.
class TreeIndent final : public zub_core::layout::Layout {
public:
    TreeIndent(std::shared_ptr<double> depth, double indent) : m_depth(std::move(depth)), m_indent(indent) {}
    zub_core::layout::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_spec::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_core::layout::Rect bounds) const override;

private:
    std::shared_ptr<double> m_depth;
    double m_indent;
};

// The native container of one composed row, laid out by TreeIndent.
RNode tree_row_node(BuildCx& cx, std::shared_ptr<double> depth, double indent);
zub_spec::Support tree_support(bool sections, bool multiple);
void set_element_id(RNode node, std::string id);

} // namespace detail

// The piece of one composed tree row.
struct TreeRowShell {
    std::shared_ptr<double> depth;
    AnyPiece content;
    double indent = 14;

    RNode build(BuildCx& cx) &&
    {
        RNode node = detail::tree_row_node(cx, depth, indent);
        BuildCx inner(node);
        static_cast<void>(std::move(content).build(inner));
        return node;
    }
};

template <class T, class K>
class TreePiece {
public:
    using Slot = ItemSlot<T, K>;
    using KeySet = std::set<K>;
    using ElementId = zub_core::element_id::ElementId;

    TreePiece(Branches<T, K> source, RowFn<T, K> row) : m_source(std::move(source)), m_row(std::move(row)) {}

    // ---- Options; each replaces an earlier value.
    template <class B>
    TreePiece expanded(B binding) &&
    {
        m_expanded = zub_reactive::AnyBinding<KeySet>::create(std::move(binding));
        return std::move(*this);
    }
    TreePiece on_expansion(zub_base::SharedFunction<void(K, bool)> f) && { return set(m_on_expansion, std::move(f)); }
    TreePiece selected(zub_base::SharedFunction<std::vector<K>()> f) && { return set(m_selected, std::move(f)); }
    TreePiece on_selection(zub_base::SharedFunction<void(std::vector<K>)> f) && { return set(m_on_selection, std::move(f)); }
    TreePiece type_ahead(zub_base::SharedFunction<std::string(const K&)> f) && { return set(m_type_ahead, std::move(f)); }
    TreePiece row_id(zub_base::SharedFunction<ElementId(const K&)> f) && { return set(m_row_id, std::move(f)); }
    TreePiece row_height(double points) && { return set(m_row_height, RowHeight::fixed_at(points)); }
    TreePiece indent(double points) && { return set(m_indent, points); }
    TreePiece has_children(zub_base::SharedFunction<bool(const K&)> f) && { return set(m_has_children, std::move(f)); }
    TreePiece on_move(zub_base::SharedFunction<void(K, std::optional<K>, std::optional<std::size_t>)> f) && { return set(m_on_move, std::move(f)); }
    TreePiece move_guard(zub_base::SharedFunction<MoveVerdict(const K&, const std::optional<K>&, std::optional<std::size_t>)> f) &&
    {
        return set(m_move_guard, std::move(f));
    }
    template <class B>
    TreePiece reveal(B binding) &&
    {
        m_reveal = zub_reactive::AnyBinding<std::optional<K>>::create(std::move(binding));
        return std::move(*this);
    }
    TreePiece row_menu(zub_base::SharedFunction<std::vector<menus::MenuEntry>(const K&)> f) && { return set(m_row_menu, std::move(f)); }
    TreePiece sections() && { return set(m_sections, true); }
    TreePiece multiple() && { return set(m_multiple, true); }
    TreePiece movable() && { return set(m_movable, true); }

    RNode build(BuildCx& cx) &&
    {
        if (detail::tree_support(m_sections, m_multiple) == zub_spec::Support::Native)
            return std::move(*this).build_native(cx);
        return std::move(*this).build_composed(cx);
    }

    RNode build_native(BuildCx& cx) &&;
    RNode build_composed(BuildCx& cx) &&;

private:
    using Visible = std::pair<std::uint64_t, std::uint16_t>; // token, depth
    using TokenTest = zub_base::SharedFunction<bool(std::uint64_t)>;
    using ExpandedTokens = std::shared_ptr<std::unordered_set<std::uint64_t>>;
    using VisibleWalk = zub_base::SharedFunction<std::vector<Visible>()>;
    using EventHandler = zub_core::build::Handler;
    // The composed tree's expansion: whether a token is expanded (tracked),
    // and the change of it, which the application hears of.
    struct ComposedExpansion {
        TokenTest is_expanded;
        zub_base::SharedFunction<void(std::uint64_t, bool)> set_expanded;
    };

    // The steps both builds take.
    TokenTest expandable_test(const std::shared_ptr<BranchesConn<T, K>>& conn) const;
    TokenTest header_test(const std::shared_ptr<BranchesConn<T, K>>& conn) const;

    // The steps of the native outline.
    RNode native_leaf(BuildCx& cx) const;
    static void reexpand_native(RNode node, const BranchesConn<T, K>& conn,
                                std::unordered_set<std::uint64_t>& expanded_tokens,
                                const std::optional<zub_reactive::AnyBinding<KeySet>>& binding);
    EventHandler native_events(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                               const ExpandedTokens& expanded_tokens, const TokenTest& is_header) const;
    zub_core::tree_driver::TreeDriver native_driver(const std::shared_ptr<BranchesConn<T, K>>& conn,
                                                    const ExpandedTokens& expanded_tokens,
                                                    const TokenTest& has_children, const TokenTest& is_header) const;
    void watch_native(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                      const ExpandedTokens& expanded_tokens, zub_base::SharedFunction<void()> reexpand,
                      zub_base::SharedFunction<void()> set_selected) const;
    void reveal_native(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                       const ExpandedTokens& expanded_tokens) const;

    // The steps of the tree composed from a flat list.
    ComposedExpansion composed_expansion(const std::shared_ptr<BranchesConn<T, K>>& conn) const;
    static VisibleWalk visible_walk(const std::shared_ptr<BranchesConn<T, K>>& conn, const TokenTest& is_expanded);
    auto composed_row(const std::shared_ptr<BranchesConn<T, K>>& conn, const ComposedExpansion& expansion,
                      const TokenTest& has_children) const;
    RNode composed_list(BuildCx& cx, const std::shared_ptr<BranchesConn<T, K>>& conn,
                        const ComposedExpansion& expansion, const TokenTest& has_children,
                        const VisibleWalk& visible_rows, const TokenTest& is_header,
                        zub_reactive::Signal<std::optional<std::size_t>> scroll_target) const;
    EventHandler composed_events(const std::shared_ptr<BranchesConn<T, K>>& conn,
                                 zub_base::SharedFunction<void(std::uint64_t, bool)> set_expanded) const;
    zub_core::tree_driver::TreeDriver composed_driver(const std::shared_ptr<BranchesConn<T, K>>& conn,
                                                      const TokenTest& is_expanded, const TokenTest& has_children,
                                                      const TokenTest& is_header) const;
    void reveal_composed(const std::shared_ptr<BranchesConn<T, K>>& conn,
                         zub_base::SharedFunction<void(std::uint64_t, bool)> set_expanded,
                         const VisibleWalk& visible_rows,
                         zub_reactive::Signal<std::optional<std::size_t>> scroll_target) const;

    // The tokens of keys, in their order.
    template <class Keys>
    static std::vector<std::uint64_t> tokens_of(const Keys& keys)
    {
        std::vector<std::uint64_t> out;
        for (const K& k : keys)
            out.push_back(key_token(k));
        return out;
    }

    template <class F, class V>
    TreePiece set(F& field, V value)
    {
        field = std::move(value);
        return std::move(*this);
    }

    std::shared_ptr<BranchesConn<T, K>> take_source()
    {
        if (!m_source || !m_source->nodes)
            zub_base::panic("TreePiece built once");
        auto conn = connect(std::move(*m_source));
        m_source.reset();
        return conn;
    }

    // Whether a token may be expanded: the option on its key, else having children.
    static bool has_children_of(const BranchesConn<T, K>& conn, const zub_base::SharedFunction<bool(const K&)>& option,
                                std::uint64_t token)
    {
        if (option) {
            std::optional<K> key = conn.key_of(token);
            return key && option(*key);
        }
        return conn.children_len(token) != 0;
    }

    // With sections, a top-level item that has children is a section header.
    static bool is_section_header(const BranchesConn<T, K>& conn,
                                  const zub_base::SharedFunction<bool(const K&)>& option, bool sections,
                                  std::uint64_t token)
    {
        if (!sections)
            return false;
        std::optional<Parent> parent = conn.parent_of(token);
        return parent && !*parent && has_children_of(conn, option, token);
    }

    // The parents of a token, nearest first.
    static std::vector<std::uint64_t> ancestors_of(const BranchesConn<T, K>& conn, std::uint64_t token)
    {
        std::vector<std::uint64_t> out;
        for (std::optional<Parent> up = conn.parent_of(token); up && *up; up = conn.parent_of(**up))
            out.push_back(**up);
        return out;
    }

    // The key joins or leaves the application's expanded set.
    static void set_expanded_key(const zub_reactive::AnyBinding<KeySet>& binding, const K& key, bool expanded)
    {
        KeySet keys = binding.get_untracked();
        if (expanded)
            keys.insert(key);
        else
            keys.erase(key);
        binding.set(std::move(keys));
    }

    // The keys of the tokens still shown, in order, leaving out those `skip` names.
    template <class Skip>
    static std::vector<K> keys_of(const BranchesConn<T, K>& conn, const std::vector<std::uint64_t>& tokens, Skip skip)
    {
        std::vector<K> keys;
        for (std::uint64_t t : tokens)
            if (!skip(t))
                if (std::optional<K> key = conn.key_of(t))
                    keys.push_back(std::move(*key));
        return keys;
    }

    // Gives a row's node the element id of the item its token names, when rows have ids.
    static auto row_id_setter(std::shared_ptr<BranchesConn<T, K>> conn,
                              zub_base::SharedFunction<ElementId(const K&)> row_id, RNode node)
    {
        return [conn = std::move(conn), row_id = std::move(row_id), node](std::uint64_t t) {
            if (!row_id)
                return;
            if (std::optional<K> key = conn->key_of(t))
                detail::set_element_id(node, std::string(row_id(*key).text()));
        };
    }

    // The outline driver's walk and lookups, the same for both builds; each
    // adds how its rows are built and expanded.
    zub_core::tree_driver::TreeDriver outline_driver(const std::shared_ptr<BranchesConn<T, K>>& conn) const
    {
        zub_core::tree_driver::TreeDriver driver;
        driver.measure_rows = !m_row_height.fixed;
        driver.row_height = m_row_height.fixed.value_or(0);
        driver.child_count = [conn](Parent p) { return conn->children_len(p); };
        driver.child = [conn](Parent p, std::size_t i) { return conn->child_token(p, i); };
        driver.token_of_key
            = [conn, row_id = m_row_id](std::string_view id) { return token_with_id(*conn, row_id, id); };
        return driver;
    }
    // Installs the driver on the node, with the moves when the tree is movable.
    void install_driver(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                        zub_core::tree_driver::TreeDriver driver) const
    {
        if (m_movable)
            driver.moves = moves_driver(node, conn);
        zub_core::tree_driver::install_tree(node, std::move(driver));
    }

    // The moves both builds hand to the outline driver: a move is checked
    // when it is proposed and again when it is made, then reported as TreeMoved.
    zub_core::tree_driver::TreeMovesDriver moves_driver(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn) const;

    // The token of the shown item whose row has the element id; none without row ids.
    static std::optional<std::uint64_t> token_with_id(const BranchesConn<T, K>& conn,
                                                      const zub_base::SharedFunction<ElementId(const K&)>& row_id,
                                                      std::string_view id)
    {
        if (!row_id)
            return std::nullopt;
        for (std::uint64_t t : conn.tokens_now())
            if (std::optional<K> key = conn.key_of(t))
                if (row_id(*key).text() == id)
                    return t;
        return std::nullopt;
    }

    // A move the outline reports goes to the handler by the keys of the item
    // and of its new parent; a move of an item that is gone is dropped.
    static void report_move(const BranchesConn<T, K>& conn,
                            const zub_base::SharedFunction<void(K, std::optional<K>, std::optional<std::size_t>)>& on_move,
                            const zub_spec::events::TreeMoved& moved)
    {
        if (!on_move)
            return;
        std::optional<K> key = conn.key_of(moved.node);
        if (!key)
            return;
        std::optional<K> parent_key = moved.parent ? conn.key_of(*moved.parent) : std::nullopt;
        on_move(std::move(*key), std::move(parent_key), moved.index);
    }

    // The moved token's target is checked against itself, its own subtree
    // and the guard; true means the move may go ahead.
    static bool move_allowed(const BranchesConn<T, K>& conn, const zub_base::SharedFunction<bool(const K&)>& has_children,
                             const zub_base::SharedFunction<MoveVerdict(const K&, const std::optional<K>&, std::optional<std::size_t>)>& guard,
                             std::uint64_t moved, Parent parent, std::optional<std::size_t> index)
    {
        std::optional<K> key = conn.key_of(moved);
        if (!key)
            return false;
        std::optional<K> parent_key;
        if (parent) {
            if (*parent == moved || !has_children_of(conn, has_children, *parent))
                return false;
            for (Parent up = *parent; up;) {
                if (*up == moved)
                    return false;
                std::optional<Parent> next = conn.parent_of(*up);
                if (!next)
                    break;
                up = *next;
            }
            parent_key = conn.key_of(*parent);
            if (!parent_key)
                return false;
        }
        return !guard || guard(*key, parent_key, index).kind != MoveVerdict::Kind::Deny;
    }

    std::optional<Branches<T, K>> m_source;
    RowFn<T, K> m_row;
    std::optional<zub_reactive::AnyBinding<KeySet>> m_expanded;
    zub_base::SharedFunction<void(K, bool)> m_on_expansion;
    zub_base::SharedFunction<std::vector<K>()> m_selected;
    zub_base::SharedFunction<void(std::vector<K>)> m_on_selection;
    zub_base::SharedFunction<std::string(const K&)> m_type_ahead;
    zub_base::SharedFunction<ElementId(const K&)> m_row_id;
    RowHeight m_row_height {};
    std::optional<double> m_indent;
    zub_base::SharedFunction<bool(const K&)> m_has_children;
    zub_base::SharedFunction<void(K, std::optional<K>, std::optional<std::size_t>)> m_on_move;
    zub_base::SharedFunction<MoveVerdict(const K&, const std::optional<K>&, std::optional<std::size_t>)> m_move_guard;
    std::optional<zub_reactive::AnyBinding<std::optional<K>>> m_reveal;
    zub_base::SharedFunction<std::vector<menus::MenuEntry>(const K&)> m_row_menu;
    bool m_sections = false;
    bool m_multiple = false;
    bool m_movable = false;
};

// A tree over `source` whose rows `row` makes from each row's slot.
template <class T, class K, class F>
TreePiece<T, K> tree(Branches<T, K> source, F row)
{
    return TreePiece<T, K>(std::move(source), row_fn<T, K>(std::move(row)));
}

} // namespace zub_pieces::structure

#include <zub_pieces/structure/tree_build.hpp>
