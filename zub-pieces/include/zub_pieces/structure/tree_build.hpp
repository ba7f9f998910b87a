#pragma once

// The two builds of the tree piece; included by tree.hpp.

#include <zub_pieces/structure/tree.hpp>

namespace zub_pieces::structure {

// Both builds take the same shape: the source, the expansion state, the
// node, its events, the outline driver, then what follows the application's
// bindings and the reveal. The steps below are what differs between them.

template <class T, class K>
RNode TreePiece<T, K>::build_native(BuildCx& cx) &&
{
    namespace td = zub_core::tree_driver;

    const RNode node = native_leaf(cx);
    // The source is taken once; the shared state.
    auto conn = take_source();
    auto expanded_tokens = std::make_shared<std::unordered_set<std::uint64_t>>();
    const TokenTest has_children = expandable_test(conn);
    const TokenTest is_header = header_test(conn);
    auto set_selected = [node, selected = m_selected] {
        if (selected)
            td::tree_set_selected(node, tokens_of(zub_reactive::untrack([&] { return selected(); })));
    };
    // The expanded tokens are told to the outline parents first; the set becomes E.
    auto reexpand = [node, conn, expanded_tokens, binding = m_expanded] {
        reexpand_native(node, *conn, *expanded_tokens, binding);
    };

    cx.on(node, native_events(node, conn, expanded_tokens, is_header));
    install_driver(node, conn, native_driver(conn, expanded_tokens, has_children, is_header));

    // The first rows, their expansion and selection.
    zub_reactive::untrack([&] { (void)conn->refresh(); });
    td::tree_reload(node);
    reexpand();
    set_selected();

    watch_native(node, conn, expanded_tokens, reexpand, set_selected);
    if (m_reveal)
        reveal_native(node, conn, expanded_tokens);
    return node;
}

template <class T, class K>
RNode TreePiece<T, K>::build_composed(BuildCx& cx) &&
{
    // The source, the expansion state and the shared functions.
    auto conn = take_source();
    const ComposedExpansion expansion = composed_expansion(conn);
    const TokenTest has_children = expandable_test(conn);
    const VisibleWalk visible_rows = visible_walk(conn, expansion.is_expanded);
    const TokenTest is_header = header_test(conn);

    // The flat list of the visible rows is the node.
    auto scroll_target = zub_reactive::Signal<std::optional<std::size_t>>::create(std::nullopt);
    const RNode node = composed_list(cx, conn, expansion, has_children, visible_rows, is_header, scroll_target);

    cx.on(node, composed_events(conn, expansion.set_expanded));
    install_driver(node, conn, composed_driver(conn, expansion.is_expanded, has_children, is_header));

    if (m_reveal)
        reveal_composed(conn, expansion.set_expanded, visible_rows, scroll_target);
    return node;
}

template <class T, class K>
RNode TreePiece<T, K>::native_leaf(BuildCx& cx) const
{
    zub_spec::props::TreeProps props;
    props.row_height = m_row_height.fixed;
    props.indentation = m_indent;
    props.sidebar = m_sections;
    props.selectable = m_selected || m_on_selection;
    props.multiple = m_multiple;
    props.reorderable = m_movable;
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    return cx.leaf(zub_spec::kind_key(zub_spec::Builtin::Tree), props, flex);
}

template <class T, class K>
auto TreePiece<T, K>::expandable_test(const std::shared_ptr<BranchesConn<T, K>>& conn) const -> TokenTest
{
    return [conn, option = m_has_children](std::uint64_t t) { return has_children_of(*conn, option, t); };
}

template <class T, class K>
auto TreePiece<T, K>::header_test(const std::shared_ptr<BranchesConn<T, K>>& conn) const -> TokenTest
{
    return [conn, option = m_has_children, sections = m_sections](std::uint64_t t) {
        return is_section_header(*conn, option, sections, t);
    };
}

template <class T, class K>
void TreePiece<T, K>::reexpand_native(RNode node, const BranchesConn<T, K>& conn,
                                      std::unordered_set<std::uint64_t>& expanded_tokens,
                                      const std::optional<zub_reactive::AnyBinding<KeySet>>& binding)
{
    std::vector<std::uint64_t> wanted;
    if (binding)
        wanted = tokens_of(binding->get_untracked());
    else
        wanted.assign(expanded_tokens.begin(), expanded_tokens.end());
    std::vector<std::uint64_t> now = conn.tokens_now();
    std::unordered_set<std::uint64_t> present(now.begin(), now.end());
    auto depth = [&](std::uint64_t t) { return ancestors_of(conn, t).size(); };
    std::vector<std::pair<std::size_t, std::uint64_t>> ordered;
    for (std::uint64_t t : wanted)
        if (present.contains(t))
            ordered.emplace_back(depth(t), t);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, t] : ordered)
        zub_core::tree_driver::tree_set_expanded(node, t, true);
    expanded_tokens = std::unordered_set<std::uint64_t>(wanted.begin(), wanted.end());
}

// The outline's disclosures, moves and selections, by the items' keys.
template <class T, class K>
auto TreePiece<T, K>::native_events(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                                    const ExpandedTokens& expanded_tokens, const TokenTest& is_header) const
    -> EventHandler
{
    namespace ev = zub_spec::events;
    return [node, conn, expanded_tokens, is_header, binding = m_expanded, on_expansion = m_on_expansion,
            on_move = m_on_move, on_selection = m_on_selection](const zub_spec::Event& event) {
        if (const auto* e = event.get_if<ev::Disclosure>()) {
            std::optional<K> key = conn->key_of(e->token);
            if (!key)
                return;
            const bool current = binding ? binding->get_untracked().contains(*key) : expanded_tokens->contains(e->token);
            if (current == e->expanded)
                return;
            if (binding) {
                set_expanded_key(*binding, *key, e->expanded);
            } else {
                if (e->expanded)
                    expanded_tokens->insert(e->token);
                else
                    expanded_tokens->erase(e->token);
                zub_core::tree_driver::tree_set_expanded(node, e->token, e->expanded);
            }
            if (on_expansion)
                on_expansion(std::move(*key), e->expanded);
        } else if (const auto* m = event.get_if<ev::TreeMoved>()) {
            report_move(*conn, on_move, *m);
        } else if (const auto* s = event.get_if<ev::TreeSelected>()) {
            if (on_selection)
                on_selection(keys_of(*conn, s->tokens, is_header));
        }
    };
}

// The outline builds each row in its cell, and asks for row menus.
template <class T, class K>
zub_core::tree_driver::TreeDriver
TreePiece<T, K>::native_driver(const std::shared_ptr<BranchesConn<T, K>>& conn, const ExpandedTokens& expanded_tokens,
                               const TokenTest& has_children, const TokenTest& is_header) const
{
    zub_core::tree_driver::TreeDriver driver = outline_driver(conn);
    driver.is_expandable = has_children;
    driver.is_group = is_header;
    driver.is_expanded = [expanded_tokens](std::uint64_t t) { return expanded_tokens->contains(t); };
    driver.build_item = [conn, row = m_row, row_id = m_row_id](std::uint64_t token, RNode cell) {
        zub_reactive::Scope scope = zub_reactive::Scope::child();
        zub_core::tree::ItemRebind rebind = [](std::uint64_t) {};
        scope.enter([&] {
            std::optional<Slot> slot = conn->slot_for(token);
            if (!slot)
                return;
            BuildCx inner(cell);
            RNode row_node = std::move(row(*slot)).build(inner);
            auto set_id = row_id_setter(conn, row_id, row_node);
            set_id(token);
            rebind = [conn, slot = *slot, set_id](std::uint64_t t) {
                conn->rebind(slot, t);
                set_id(t);
            };
        });
        return zub_core::tree::BuiltItem { scope, std::move(rebind) };
    };
    driver.type_select_text = [conn, type_ahead = m_type_ahead](std::uint64_t t) {
        if (!type_ahead)
            return std::string();
        std::optional<K> key = conn->key_of(t);
        return key ? type_ahead(*key) : std::string();
    };
    if (m_row_menu) {
        // A menu's actions live until the next menu is asked for or the piece goes.
        auto menu_scope = std::make_shared<std::optional<zub_reactive::Scope>>();
        zub_reactive::Scope::current().on_cleanup([menu_scope] {
            if (*menu_scope)
                (*menu_scope)->dispose();
        });
        driver.item_extra = [conn, menu_scope, owner = zub_reactive::Scope::current(), row_menu = m_row_menu](std::uint64_t t) {
            std::optional<K> key = conn->key_of(t);
            if (!key)
                return std::vector<zub_spec::MenuItem> {};
            if (*menu_scope)
                (*menu_scope)->dispose();
            zub_reactive::Scope scope = owner.enter([] { return zub_reactive::Scope::child(); });
            *menu_scope = scope;
            return scope.enter([&] { return menus::lower_menu_scoped(row_menu(*key)); });
        };
    }
    return driver;
}

// The source's changes reload the outline; the expanded and selected keys
// the application binds are told to it as they change.
template <class T, class K>
void TreePiece<T, K>::watch_native(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                                   const ExpandedTokens& expanded_tokens, zub_base::SharedFunction<void()> reexpand,
                                   zub_base::SharedFunction<void()> set_selected) const
{
    namespace td = zub_core::tree_driver;
    zub_reactive::watch([conn] { return conn->refresh(); },
                        [node, reexpand, set_selected](const auto&, const auto&) {
                            td::tree_reload(node);
                            reexpand();
                            set_selected();
                        });
    if (m_expanded) {
        zub_reactive::watch([binding = *m_expanded] { return binding.get(); },
                            [node, expanded_tokens](const KeySet& keys, const KeySet&) {
                                std::vector<std::uint64_t> now = tokens_of(keys);
                                std::unordered_set<std::uint64_t> next(now.begin(), now.end());
                                for (std::uint64_t t : now)
                                    if (!expanded_tokens->contains(t))
                                        td::tree_set_expanded(node, t, true);
                                for (std::uint64_t t : *expanded_tokens)
                                    if (!next.contains(t))
                                        td::tree_set_expanded(node, t, false);
                                *expanded_tokens = std::move(next);
                            });
    }
    if (m_selected) {
        zub_reactive::watch([selected = m_selected] { return selected(); },
                            [node](const std::vector<K>& keys, const std::vector<K>&) {
                                td::tree_set_selected(node, tokens_of(keys));
                            });
    }
}

// Reveal: expand every ancestor in the outline, then show the row.
template <class T, class K>
void TreePiece<T, K>::reveal_native(RNode node, const std::shared_ptr<BranchesConn<T, K>>& conn,
                                    const ExpandedTokens& expanded_tokens) const
{
    namespace td = zub_core::tree_driver;
    zub_reactive::watch(
        [binding = *m_reveal] { return binding.get(); },
        [node, conn, expanded_tokens, binding = m_expanded](const std::optional<K>& key, const std::optional<K>&) {
            if (!key)
                return;
            const std::uint64_t t = key_token(*key);
            std::vector<std::uint64_t> ancestors = ancestors_of(*conn, t);
            for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
                td::tree_set_expanded(node, *it, true);
                expanded_tokens->insert(*it);
                if (binding)
                    if (std::optional<K> k = conn->key_of(*it))
                        set_expanded_key(*binding, *k, true);
            }
            td::tree_reveal(node, t);
        });
}

// The composed tree keeps its expanded tokens in a signal, or in the
// application's binding, so the walk of visible rows follows them.
template <class T, class K>
auto TreePiece<T, K>::composed_expansion(const std::shared_ptr<BranchesConn<T, K>>& conn) const -> ComposedExpansion
{
    auto local = zub_reactive::Signal<std::unordered_set<std::uint64_t>>::create({});
    auto is_expanded = zub_base::SharedFunction<bool(std::uint64_t)>([conn, local, binding = m_expanded](std::uint64_t t) {
        if (binding) {
            std::optional<K> key = conn->key_of(t);
            return key && binding->get().contains(*key);
        }
        return local.with([t](const auto& set) { return set.contains(t); });
    });
    auto set_expanded = zub_base::SharedFunction<void(std::uint64_t, bool)>(
        [conn, local, is_expanded, binding = m_expanded, on_expansion = m_on_expansion](std::uint64_t t, bool on) {
            if (zub_reactive::untrack([&] { return is_expanded(t); }) == on)
                return;
            std::optional<K> key = conn->key_of(t);
            if (!key)
                return;
            if (binding) {
                set_expanded_key(*binding, *key, on);
            } else {
                local.update([&](auto& set) {
                    if (on)
                        set.insert(t);
                    else
                        set.erase(t);
                });
            }
            if (on_expansion)
                on_expansion(std::move(*key), on);
        });
    return ComposedExpansion { std::move(is_expanded), std::move(set_expanded) };
}

// The walk: pre-order of every node whose ancestors are all expanded.
template <class T, class K>
auto TreePiece<T, K>::visible_walk(const std::shared_ptr<BranchesConn<T, K>>& conn, const TokenTest& is_expanded)
    -> VisibleWalk
{
    return [conn, is_expanded] {
        (void)conn->refresh();
        std::vector<Visible> out;
        auto walk = [&](auto& self, Parent parent, std::uint16_t depth) -> void {
            const std::size_t n = conn->children_len(parent);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t t = conn->child_token(parent, i);
                out.emplace_back(t, depth);
                if (is_expanded(t))
                    self(self, t, static_cast<std::uint16_t>(depth + 1));
            }
        };
        walk(walk, std::nullopt, 0);
        return out;
    };
}

// The row function: a disclosure glyph beside the application's row,
// indented by its depth, following its slot as the walk changes.
template <class T, class K>
auto TreePiece<T, K>::composed_row(const std::shared_ptr<BranchesConn<T, K>>& conn, const ComposedExpansion& expansion,
                                   const TokenTest& has_children) const
{
    const double indent = m_indent.value_or(14);
    return [conn, is_expanded = expansion.is_expanded, set_expanded = expansion.set_expanded, has_children, indent,
            user_row = m_row, row_id = m_row_id,
            row_menu = m_row_menu](ItemSlot<Visible, std::uint64_t> slot) -> AnyPiece {
        const Visible item = zub_reactive::untrack([&] { return slot.item.get(); });
        std::optional<Slot> branch = conn->slot_for(item.first);
        if (!branch)
            return AnyPiece(zub_core::build::PieceFn([](BuildCx& c) { return zub_core::build::build_absent(c); }));
        auto depth = std::make_shared<double>(item.second);
        auto glyph = decorators::Decorated(leaves::label([slot, is_expanded, has_children] {
                         const std::uint64_t t = slot.item.get().first;
                         if (!has_children(t))
                             return std::string();
                         return std::string(is_expanded(t) ? "\u25BC" : "\u25B6");
                     }))
                         .width(18.0)
                         .on_tap([slot, has_children, is_expanded, set_expanded] {
                             const std::uint64_t t = zub_reactive::untrack([&] { return slot.item.get().first; });
                             if (has_children(t))
                                 set_expanded(t, !zub_reactive::untrack([&] { return is_expanded(t); }));
                         });
        AnyPiece content = AnyPiece::make(containers::row(std::move(glyph), user_row(*branch)).spacing(0.0));
        auto shell = zub_core::build::PieceFn([conn, slot, branch = *branch, depth, content = std::move(content), indent,
                                               row_id](BuildCx& c) mutable {
            RNode node = TreeRowShell { depth, std::move(content), indent }.build(c);
            auto set_id = row_id_setter(conn, row_id, node);
            set_id(zub_reactive::untrack([&] { return slot.item.get().first; }));
            zub_reactive::watch([slot] { return slot.item.get(); },
                                [conn, branch, depth, set_id](const Visible& now, const Visible&) {
                                    conn->rebind(branch, now.first);
                                    *depth = now.second;
                                    set_id(now.first);
                                });
            return node;
        });
        if (!row_menu)
            return AnyPiece(std::move(shell));
        return decorators::Decorated(std::move(shell))
            .context_menu([slot, conn, row_menu = row_menu](zub_geometry::Point) {
                const std::uint64_t t = zub_reactive::untrack([&] { return slot.item.get().first; });
                std::optional<K> key = conn->key_of(t);
                return key ? row_menu(*key) : std::vector<menus::MenuEntry> {};
            })
            .any();
    };
}

// The flat list of the visible rows, with the selection the tree shows:
// a selection that takes in a section header is refused and put back.
template <class T, class K>
RNode TreePiece<T, K>::composed_list(BuildCx& cx, const std::shared_ptr<BranchesConn<T, K>>& conn,
                                     const ComposedExpansion& expansion, const TokenTest& has_children,
                                     const VisibleWalk& visible_rows, const TokenTest& is_header,
                                     zub_reactive::Signal<std::optional<std::size_t>> scroll_target) const
{
    auto accepted = zub_reactive::Signal<std::vector<std::uint64_t>>::create({});
    auto revision = zub_reactive::Signal<std::uint64_t>::create(0);
    auto l = list(items<Visible, std::uint64_t>([visible_rows] { return visible_rows(); },
                                                [](const Visible& v) { return v.first; }),
                  composed_row(conn, expansion, has_children))
                 .row_height(m_row_height)
                 .scroll_to_row(scroll_target);
    if (m_multiple)
        l = std::move(l).multi_select();
    const bool handles_selection = m_on_selection || (m_sections && m_selected);
    const bool shows_selection = m_selected || (m_on_selection && m_sections);
    if (handles_selection) {
        l = std::move(l).on_selection([conn, is_header, accepted, revision, on_selection = m_on_selection](std::vector<std::uint64_t> tokens) {
            for (std::uint64_t t : tokens) {
                if (is_header(t)) {
                    revision.update([](std::uint64_t& n) { ++n; });
                    return;
                }
            }
            accepted.set(tokens);
            if (on_selection)
                on_selection(keys_of(*conn, tokens, [](std::uint64_t) { return false; }));
        });
    }
    auto positions = zub_base::SharedFunction<std::vector<std::size_t>()>(
        [visible_rows, is_header, accepted, selected = m_selected] {
            std::vector<Visible> rows = visible_rows();
            std::vector<std::uint64_t> chosen;
            if (selected)
                for (const K& k : selected())
                    chosen.push_back(key_token(k));
            else
                chosen = accepted.get();
            std::vector<std::size_t> out;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (std::find(chosen.begin(), chosen.end(), rows[i].first) != chosen.end() && !is_header(rows[i].first))
                    out.push_back(i);
            return out;
        });
    if (shows_selection)
        l = std::move(l).selected_rows(positions);
    // The flat list is built.
    const RNode node = std::move(l).build(cx);
    // A refused selection is put back, also when the positions did not change.
    if (shows_selection) {
        zub_reactive::bind([revision] { return revision.get(); }, [node, positions](std::uint64_t n) {
            if (n == 0)
                return;
            std::vector<std::size_t> rows = positions();
            zub_reactive::on_main([node, rows = std::move(rows)]() mutable { zub_core::list::list_set_selected(node, std::move(rows)); });
        });
    }
    return node;
}

// Expansion and moves reach the list node as tree events.
template <class T, class K>
auto TreePiece<T, K>::composed_events(const std::shared_ptr<BranchesConn<T, K>>& conn,
                                      zub_base::SharedFunction<void(std::uint64_t, bool)> set_expanded) const
    -> EventHandler
{
    namespace ev = zub_spec::events;
    return [conn, set_expanded, on_move = m_on_move](const zub_spec::Event& event) {
        if (const auto* e = event.get_if<ev::Disclosure>()) {
            set_expanded(e->token, e->expanded);
        } else if (const auto* m = event.get_if<ev::TreeMoved>()) {
            report_move(*conn, on_move, *m);
        }
    };
}

// The outline driver for automation; the list builds the rows.
template <class T, class K>
zub_core::tree_driver::TreeDriver
TreePiece<T, K>::composed_driver(const std::shared_ptr<BranchesConn<T, K>>& conn, const TokenTest& is_expanded,
                                 const TokenTest& has_children, const TokenTest& is_header) const
{
    zub_core::tree_driver::TreeDriver driver = outline_driver(conn);
    driver.is_expandable = [has_children](std::uint64_t t) { return has_children(t); };
    driver.is_group = [is_header](std::uint64_t t) { return is_header(t); };
    driver.is_expanded = [is_expanded](std::uint64_t t) { return zub_reactive::untrack([&] { return is_expanded(t); }); };
    driver.build_item = [](std::uint64_t, RNode) {
        return zub_core::tree::BuiltItem { zub_reactive::Scope::child(), [](std::uint64_t) {} };
    };
    driver.type_select_text = [](std::uint64_t) { return std::string(); };
    return driver;
}

// Reveal: expand every ancestor, then scroll to the row; the selection stays.
template <class T, class K>
void TreePiece<T, K>::reveal_composed(const std::shared_ptr<BranchesConn<T, K>>& conn,
                                      zub_base::SharedFunction<void(std::uint64_t, bool)> set_expanded,
                                      const VisibleWalk& visible_rows,
                                      zub_reactive::Signal<std::optional<std::size_t>> scroll_target) const
{
    zub_reactive::watch(
        [binding = *m_reveal] { return binding.get(); },
        [conn, set_expanded, visible_rows, scroll_target](const std::optional<K>& key, const std::optional<K>&) {
            if (!key)
                return;
            const std::uint64_t t = key_token(*key);
            for (std::uint64_t up : ancestors_of(*conn, t))
                set_expanded(up, true);
            std::vector<Visible> rows = zub_reactive::untrack([&] { return visible_rows(); });
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].first == t) {
                    scroll_target.set(i);
                    break;
                }
            }
        });
}

template <class T, class K>
zub_core::tree_driver::TreeMovesDriver TreePiece<T, K>::moves_driver(RNode node,
                                                                     const std::shared_ptr<BranchesConn<T, K>>& conn) const
{
    namespace ev = zub_spec::events;
    zub_core::tree_driver::TreeMovesDriver moves;
    moves.denied = [conn, hc = m_has_children, guard = m_move_guard](std::uint64_t t, Parent p, std::optional<std::size_t> i) {
        return !move_allowed(*conn, hc, guard, t, p, i);
    };
    moves.move = [node, conn, hc = m_has_children, guard = m_move_guard](std::uint64_t t, Parent p, std::optional<std::size_t> i) {
        if (move_allowed(*conn, hc, guard, t, p, i))
            zub_core::tree::enqueue_event(node.id(), ev::TreeMoved { p, i, t });
    };
    return moves;
}

} // namespace zub_pieces::structure
