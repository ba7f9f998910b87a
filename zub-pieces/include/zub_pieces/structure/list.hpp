#pragma once

// The virtualised list: one native "zub.list" node whose rows come from an
// item source and are built only for the cells the native list shows, each
// in its own scope, from a slot that is re-pointed when a cell is reused.
// Rows are known across refreshes by their row tokens. A built list has no
// object of its own: its state lives in values shared by its event handlers,
// reactions and driver functions, all owned by the scope current at build.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/borrow_cell.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/saturate.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/list/list.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zub_pieces/structure/list_options.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::structure {

namespace detail {

// The row tokens (and, with sections, the section keys) a local edit left
// the list showing: the data watcher skips the reload when the data catches up.
struct PendingRows {
    std::vector<std::uint64_t> tokens;
    std::vector<std::uint64_t> sections;
};

// The values of one built list that outlive its build.
struct ListShared {
    RNode node;
    zub_base::BorrowCell<std::vector<std::uint64_t>> section_keys;
    zub_base::BorrowCell<std::optional<PendingRows>> pending;
    // Unset, or the token (or none) the user's last selection wrote back.
    std::optional<std::optional<std::uint64_t>> selection_mark;
    bool selection_flag = false;
};

// The first-visible row of a report; none for another report or a value
// that is not a finite number at or above 0.
std::optional<std::size_t> first_visible_row(const zub_spec::events::Custom& report);

// The native list's property record from the options that reach it.
zub_spec::props::ListProps list_props(const RowHeight& height, bool activatable, bool selectable, bool multi_select,
                                      bool reorderable, bool sectioned, std::optional<bool> separators);

} // namespace detail

template <class T, class K>
class List {
public:
    using Slot = ItemSlot<T, K>;
    using KeyCallback = zub_base::SharedFunction<void(K)>;
    using SwipeFn = zub_base::SharedFunction<std::vector<SwipeAction>(std::size_t row)>;

    List(Items<T, K> source, RowFn<T, K> row) : m_items(std::move(source)), m_row(std::move(row)) {}

    // ---- Steps
    List on_select(KeyCallback f) && { return set(m_on_select, std::move(f)); }
    List on_activate(KeyCallback f) && { return set(m_on_activate, std::move(f)); }
    List on_selection(zub_base::SharedFunction<void(std::vector<K>)> f) && { return set(m_on_selection, std::move(f)); }
    List selected_rows(zub_base::SharedFunction<std::vector<std::size_t>()> f) && { return set(m_selected_rows, std::move(f)); }
    template <class B>
    List scroll_to_row(B binding) &&
    {
        m_scroll_to_row = zub_reactive::AnyBinding<std::optional<std::size_t>>::create(std::move(binding));
        return std::move(*this);
    }
    List multi_select() &&
    {
        m_multi_select = true;
        return std::move(*this);
    }
    List editing(Reactive<bool> editing) && { return set(m_editing, std::move(editing)); }
    List reorderable(Reorder reorder) && { return set(m_reorder, std::move(reorder)); }
    List deletable(Delete del) && { return set(m_delete, std::move(del)); }
    // `group` gives an item's section; `header` builds a section's header from its group.
    template <class G, class H>
    List sections(G group, H header) &&
    {
        auto g = zub_base::SharedFunction<std::uint64_t(const T&)>([group](const T& item) { return key_token(group(item)); });
        auto h = RowFn<T, K>([group, header = std::move(header)](Slot slot) mutable {
            return AnyPiece::make(header(group(zub_reactive::untrack([&] { return slot.item.get(); }))));
        });
        m_sections = Sections { std::move(g), std::move(h) };
        return std::move(*this);
    }
    List swipe_leading(SwipeFn f) && { return set(m_swipe_leading, std::move(f)); }
    List swipe_trailing(SwipeFn f) && { return set(m_swipe_trailing, std::move(f)); }
    List selection(ListSelection<K> selection) && { return set(m_selection, std::move(selection)); }
    List scroll_to_end(zub_reactive::Trigger trigger) && { return set(m_scroll_to_end, trigger); }
    template <class B>
    List first_visible(B binding) &&
    {
        m_first_visible = zub_reactive::AnyBinding<std::size_t>::create(std::move(binding));
        return std::move(*this);
    }
    List row_height(RowHeight height) && { return set(m_row_height, height); }
    List stick_to_end() &&
    {
        m_stick_to_end = true;
        return std::move(*this);
    }
    List inset_style() &&
    {
        m_inset_style = true;
        return std::move(*this);
    }
    List separators(bool shown) && { return set(m_separators, shown); }

    RNode build(BuildCx& cx) &&;

private:
    // The tokens of the rows and their section keys, as one refresh finds them.
    using Rows = std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>;

    // The parts of build, in its order.
    zub_base::SharedFunction<Rows()> rows_refresher(std::shared_ptr<ItemsConn<T, K>> conn,
                                                    std::shared_ptr<detail::ListShared> shared) const;
    // Answers, with a selection binding, what puts the selection back on the list once its rows change.
    std::optional<zub_base::SharedFunction<void()>>
    install_handlers(BuildCx& cx, RNode node, const std::shared_ptr<ItemsConn<T, K>>& conn,
                     const std::shared_ptr<detail::ListShared>& shared) const;
    zub_base::SharedFunction<void()> selection_handler(BuildCx& cx, RNode node,
                                                       const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                       const std::shared_ptr<detail::ListShared>& shared) const;
    zub_core::list::ListDriver make_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                           const std::shared_ptr<detail::ListShared>& shared) const;
    // A local edit moves the rows at once and tells the application after:
    // the rows it leaves are remembered, so that the data catching up reloads nothing.
    static void remember_rows(const ItemsConn<T, K>& conn, detail::ListShared& shared);
    zub_core::list::ListReorderDriver reorder_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                     const std::shared_ptr<detail::ListShared>& shared) const;
    zub_core::list::ListDeleteDriver delete_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                   const std::shared_ptr<detail::ListShared>& shared) const;
    zub_core::list::ListSwipeDriver swipe_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                 const std::shared_ptr<detail::ListShared>& shared) const;
    zub_core::list::ListSectionsDriver sections_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                       const std::shared_ptr<detail::ListShared>& shared) const;
    void watch_rows(const zub_base::SharedFunction<Rows()>& refresh_rows,
                    const std::shared_ptr<detail::ListShared>& shared,
                    const std::optional<zub_base::SharedFunction<void()>>& sync_selection) const;
    void watch_view(RNode node) const;
    void bind_selection(RNode node, const std::shared_ptr<detail::ListShared>& shared,
                        const std::optional<zub_base::SharedFunction<void()>>& sync_selection) const;

    struct Sections {
        zub_base::SharedFunction<std::uint64_t(const T&)> group;
        RowFn<T, K> header;
    };

    template <class F, class V>
    List set(F& field, V value)
    {
        field = std::move(value);
        return std::move(*this);
    }

    std::optional<Items<T, K>> m_items;
    RowFn<T, K> m_row;
    std::optional<KeyCallback> m_on_select;
    std::optional<KeyCallback> m_on_activate;
    std::optional<zub_base::SharedFunction<void(std::vector<K>)>> m_on_selection;
    std::optional<zub_base::SharedFunction<std::vector<std::size_t>()>> m_selected_rows;
    std::optional<ListSelection<K>> m_selection;
    std::optional<zub_reactive::Trigger> m_scroll_to_end;
    std::optional<zub_reactive::AnyBinding<std::optional<std::size_t>>> m_scroll_to_row;
    std::optional<zub_reactive::AnyBinding<std::size_t>> m_first_visible;
    std::optional<Reorder> m_reorder;
    std::optional<Delete> m_delete;
    std::optional<SwipeFn> m_swipe_leading;
    std::optional<SwipeFn> m_swipe_trailing;
    Reactive<bool> m_editing { false };
    std::optional<Sections> m_sections;
    RowHeight m_row_height {};
    bool m_multi_select = false;
    bool m_stick_to_end = false;
    bool m_inset_style = false;
    std::optional<bool> m_separators;
};

// A list over `source` whose rows `row` makes from each row's slot.
template <class T, class K, class F>
List<T, K> list(Items<T, K> source, F row)
{
    return List<T, K>(std::move(source), row_fn<T, K>(std::move(row)));
}

template <class T, class K>
RNode List<T, K>::build(BuildCx& cx) &&
{
    // The native leaf; its props carry what the toolkit reads.
    const bool editing_at_build = m_editing.get_untracked();
    const bool selectable = m_on_activate || m_on_select || m_on_selection || m_selection;
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    const RNode node = cx.leaf(zub_spec::kind_key(zub_spec::Builtin::List),
                               detail::list_props(m_row_height, m_on_activate.has_value(), selectable, m_multi_select,
                                                  m_reorder.has_value(), m_sections.has_value(), m_separators),
                               flex);

    // The item source is taken once; the shared values.
    // A value moved from keeps an engaged but empty source.
    if (!m_items || !m_items->data)
        zub_base::panic("List built once");
    auto conn = std::make_shared<ItemsConn<T, K>>(std::move(*m_items));
    m_items.reset();
    auto shared = std::make_shared<detail::ListShared>();
    shared->node = node;
    auto refresh_rows = rows_refresher(conn, shared);

    std::optional<zub_base::SharedFunction<void()>> sync_selection = install_handlers(cx, node, conn, shared);
    zub_core::list::install_list(node, make_driver(conn, shared));

    // The first rows, then one reload.
    zub_reactive::untrack([&] { (void)refresh_rows(); });
    zub_core::list::list_reload(node);
    // The props carry no editing flag: a list that starts in editing mode is told so.
    if (editing_at_build)
        zub_core::list::list_set_editing(node, true);

    watch_rows(refresh_rows, shared, sync_selection);
    watch_view(node);
    m_editing = Reactive<bool>(false);
    bind_selection(node, shared, sync_selection);
    return node;
}

template <class T, class K>
zub_base::SharedFunction<typename List<T, K>::Rows()>
List<T, K>::rows_refresher(std::shared_ptr<ItemsConn<T, K>> conn, std::shared_ptr<detail::ListShared> shared) const
{
    std::optional<zub_base::SharedFunction<std::uint64_t(const T&)>> group;
    if (m_sections)
        group = m_sections->group;
    // The section key of every row is computed from the refreshed snapshot.
    return zub_base::SharedFunction<Rows()>([conn, shared, group] {
        std::vector<std::uint64_t> tokens = conn->refresh();
        if (group) {
            std::vector<std::uint64_t> keys;
            const std::size_t n = conn->len();
            keys.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                keys.push_back((*group)(*conn->item_at(i)));
            *shared->section_keys.borrow_mut("the section keys of a list") = std::move(keys);
        }
        std::vector<std::uint64_t> sections = *shared->section_keys.borrow("the section keys of a list");
        return std::pair { std::move(tokens), std::move(sections) };
    });
}

template <class T, class K>
std::optional<zub_base::SharedFunction<void()>>
List<T, K>::install_handlers(BuildCx& cx, RNode node, const std::shared_ptr<ItemsConn<T, K>>& conn,
                             const std::shared_ptr<detail::ListShared>& shared) const
{
    namespace ev = zub_spec::events;
    // The handlers, in order, each only when its option is set.
    if (m_on_activate) {
        cx.on(node, [conn, f = *m_on_activate](const zub_spec::Event& event) {
            if (const auto* e = event.get_if<ev::Activated>())
                if (std::optional<K> key = conn->select_ref(e->row))
                    f(std::move(*key));
        });
    }
    if (m_on_select || m_on_selection) {
        cx.on(node, [conn, on_select = m_on_select, on_selection = m_on_selection](const zub_spec::Event& event) {
            if (const auto* e = event.get_if<ev::Selected>()) {
                if (on_select)
                    if (std::optional<K> key = conn->select_ref(e->index))
                        (*on_select)(std::move(*key));
                if (on_selection) {
                    std::vector<K> keys;
                    if (std::optional<K> key = conn->select_ref(e->index))
                        keys.push_back(std::move(*key));
                    (*on_selection)(std::move(keys));
                }
            } else if (const auto* rows = event.get_if<ev::RowsSelected>()) {
                if (!on_selection)
                    return;
                std::vector<K> keys;
                for (std::size_t i : rows->rows)
                    if (std::optional<K> key = conn->select_ref(i))
                        keys.push_back(std::move(*key));
                (*on_selection)(std::move(keys));
            }
        });
    }
    std::optional<zub_base::SharedFunction<void()>> sync_selection;
    if (m_selection)
        sync_selection = selection_handler(cx, node, conn, shared);
    if (m_reorder) {
        cx.on(node, [on_move = m_reorder->on_move()](const zub_spec::Event& event) {
            if (const auto* e = event.get_if<ev::RowMoved>())
                on_move(e->from, e->to);
        });
    }
    if (m_delete) {
        cx.on(node, [action = m_delete->action()](const zub_spec::Event& event) {
            if (const auto* e = event.get_if<ev::RowDeleted>())
                action(e->row);
        });
    }
    const bool swipeable = m_swipe_leading || m_swipe_trailing;
    if (swipeable) {
        cx.on(node, [leading = m_swipe_leading, trailing = m_swipe_trailing](const zub_spec::Event& event) {
            const auto* e = event.get_if<ev::SwipeAction>();
            if (!e)
                return;
            const auto& chosen = e->edge == zub_spec::SwipeEdge::Leading ? leading : trailing;
            if (!chosen)
                return;
            std::vector<SwipeAction> actions = (*chosen)(e->row);
            if (e->action < actions.size())
                actions[e->action].run()();
        });
    }
    if (m_first_visible) {
        cx.on(node, [binding = *m_first_visible](const zub_spec::Event& event) {
            if (const auto* report = event.get_if<ev::Custom>())
                if (std::optional<std::size_t> row = detail::first_visible_row(*report))
                    binding.set_if_changed(*row);
        });
    }
    return sync_selection;
}

template <class T, class K>
zub_base::SharedFunction<void()> List<T, K>::selection_handler(BuildCx& cx, RNode node,
                                                               const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                               const std::shared_ptr<detail::ListShared>& shared) const
{
    namespace ev = zub_spec::events;
    // Finds the selected row among the current tokens and applies it on a later turn.
    zub_base::SharedFunction<void()> sync = [conn, shared, selected_token = m_selection->selected_token] {
        std::optional<std::uint64_t> token = zub_reactive::untrack([&] { return selected_token(); });
        std::optional<std::size_t> row;
        bool scroll = false;
        if (token) {
            std::vector<std::uint64_t> tokens = conn->token_list();
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                if (tokens[i] == *token) {
                    row = i;
                    scroll = std::exchange(shared->selection_flag, false);
                    break;
                }
            }
        }
        zub_reactive::on_main([node = shared->node, row, scroll] {
            zub_core::list::list_set_selected(node,
                                              row ? std::vector<std::size_t> { *row } : std::vector<std::size_t> {});
            if (scroll)
                zub_core::list::list_scroll_to_row(node, *row);
        });
    };
    cx.on(node, [conn, shared, selection = *m_selection](const zub_spec::Event& event) {
        std::optional<std::size_t> row;
        if (const auto* e = event.get_if<ev::Selected>())
            row = e->index;
        else if (const auto* rows = event.get_if<ev::RowsSelected>()) {
            if (!rows->rows.empty())
                row = rows->rows.front();
        } else {
            return;
        }
        std::optional<std::uint64_t> token;
        if (row)
            if (std::optional<K> key = conn->select_ref(*row))
                token = selection.token_of(*key);
        shared->selection_mark = token;
        selection.write_token(token);
    });
    return sync;
}

template <class T, class K>
zub_core::list::ListDriver List<T, K>::make_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                   const std::shared_ptr<detail::ListShared>& shared) const
{
    // The driver.
    zub_core::list::ListDriver driver;
    driver.measure_rows = !m_row_height.fixed;
    driver.row_height = m_row_height.fixed.value_or(0);
    driver.count = [conn] { return conn->len(); };
    driver.key = [conn](std::size_t i) { return conn->token_at(i).value_or(0); };
    driver.build_row = slot_builder<T, K>(conn, m_row);
    if (m_reorder)
        driver.reorder = reorder_driver(conn, shared);
    if (m_delete)
        driver.delete_ = delete_driver(conn, shared);
    if (m_swipe_leading || m_swipe_trailing)
        driver.swipe = swipe_driver(conn, shared);
    if (m_sections)
        driver.sections = sections_driver(conn, shared);
    driver.reports_viewport = m_first_visible.has_value();
    return driver;
}

template <class T, class K>
void List<T, K>::remember_rows(const ItemsConn<T, K>& conn, detail::ListShared& shared)
{
    std::vector<std::uint64_t> sections = *shared.section_keys.borrow("the section keys of a list");
    *shared.pending.borrow_mut("the pending rows of a list")
        = detail::PendingRows { conn.token_list(), std::move(sections) };
}

template <class T, class K>
zub_core::list::ListReorderDriver List<T, K>::reorder_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                             const std::shared_ptr<detail::ListShared>& shared) const
{
    namespace ev = zub_spec::events;
    zub_core::list::ListReorderDriver reorder;
    reorder.guard = [enabled = m_reorder->is_enabled(), guard = m_reorder->guard_fn()](std::size_t from,
                                                                                       std::size_t to) -> std::int64_t {
        if (!enabled.get_untracked())
            return -1;
        if (!guard)
            return zub_base::saturating_cast<std::int64_t>(to);
        MoveVerdict verdict = (*guard)(from, to);
        switch (verdict.kind) {
        case MoveVerdict::Kind::Allow: return zub_base::saturating_cast<std::int64_t>(to);
        case MoveVerdict::Kind::Deny: return -1;
        case MoveVerdict::Kind::Redirect: return zub_base::saturating_cast<std::int64_t>(verdict.row);
        }
        return -1;
    };
    reorder.move = [conn, shared](std::size_t from, std::size_t to) {
        const std::size_t n = conn->len();
        if (from >= n || to >= n)
            return;
        conn->move_row(from, to);
        {
            auto keys = shared->section_keys.borrow_mut("the section keys of a list");
            if (from < keys->size() && to < keys->size())
                ItemsConn<T, K>::move_within(*keys, from, to);
        }
        remember_rows(*conn, *shared);
        zub_core::tree::enqueue_event(shared->node.id(), ev::RowMoved { from, to });
    };
    return reorder;
}

template <class T, class K>
zub_core::list::ListDeleteDriver List<T, K>::delete_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                           const std::shared_ptr<detail::ListShared>& shared) const
{
    namespace ev = zub_spec::events;
    zub_core::list::ListDeleteDriver del;
    del.can_delete = [enabled = m_delete->is_enabled(), guard = m_delete->guard_fn()](std::size_t row) {
        if (!enabled.get_untracked())
            return false;
        return guard ? (*guard)(row) : true;
    };
    del.delete_ = [conn, shared](std::size_t row) {
        if (row >= conn->len())
            return;
        conn->remove_row(row);
        {
            auto keys = shared->section_keys.borrow_mut("the section keys of a list");
            if (row < keys->size())
                keys->erase(keys->begin() + static_cast<std::ptrdiff_t>(row));
        }
        remember_rows(*conn, *shared);
        zub_core::tree::enqueue_event(shared->node.id(), ev::RowDeleted { row });
    };
    return del;
}

template <class T, class K>
zub_core::list::ListSwipeDriver List<T, K>::swipe_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                         const std::shared_ptr<detail::ListShared>& shared) const
{
    namespace ev = zub_spec::events;
    zub_core::list::ListSwipeDriver swipe;
    swipe.actions
        = [leading = m_swipe_leading, trailing = m_swipe_trailing](std::size_t row, zub_spec::SwipeEdge edge) {
              const auto& chosen = edge == zub_spec::SwipeEdge::Leading ? leading : trailing;
              std::vector<zub_spec::ListSwipeAction> offer;
              if (!chosen)
                  return offer;
              for (const SwipeAction& action : (*chosen)(row)) {
                  zub_spec::ListSwipeAction native;
                  native.tint = action.tint_color();
                  native.title = action.label().resolve();
                  native.style = action.style();
                  native.symbol = action.symbol_value() ? static_cast<std::uint8_t>(*action.symbol_value()) : 255;
                  offer.push_back(std::move(native));
              }
              return offer;
          };
    swipe.perform = [conn, shared](std::size_t row, zub_spec::SwipeEdge edge, std::size_t action) {
        if (row < conn->len())
            zub_core::tree::enqueue_event(shared->node.id(), ev::SwipeAction { row, action, edge });
    };
    return swipe;
}

template <class T, class K>
zub_core::list::ListSectionsDriver List<T, K>::sections_driver(const std::shared_ptr<ItemsConn<T, K>>& conn,
                                                               const std::shared_ptr<detail::ListShared>& shared) const
{
    zub_core::list::ListSectionsDriver sections;
    sections.section_key = [shared](std::size_t row) {
        auto keys = shared->section_keys.borrow("the section keys of a list");
        return row < keys->size() ? (*keys)[row] : std::uint64_t { 0 };
    };
    sections.build_header = slot_builder<T, K>(conn, m_sections->header);
    return sections;
}

template <class T, class K>
void List<T, K>::watch_rows(const zub_base::SharedFunction<Rows()>& refresh_rows,
                            const std::shared_ptr<detail::ListShared>& shared,
                            const std::optional<zub_base::SharedFunction<void()>>& sync_selection) const
{
    using zub_core::list::list_reload;
    // The data watcher.
    zub_reactive::watch([refresh_rows] { return refresh_rows(); },
                        [shared, sync_selection, stick = m_stick_to_end](
                            const std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>& rows, const auto&) {
                            std::optional<detail::PendingRows> pending
                                = std::exchange(*shared->pending.borrow_mut("the pending rows of a list"), std::nullopt);
                            // A local edit the data caught up with is already shown; changed section
                            // keys still reload, or the headers would be stale.
                            if (pending && pending->tokens == rows.first && pending->sections == rows.second)
                                return;
                            list_reload(shared->node);
                            if (!pending && stick)
                                zub_core::list::list_scroll_to_end(shared->node);
                            if (sync_selection)
                                (*sync_selection)();
                        });
}

template <class T, class K>
void List<T, K>::watch_view(RNode node) const
{
    // The view watchers.
    if (m_scroll_to_end) {
        zub_reactive::watch([trigger = *m_scroll_to_end] { trigger.track(); return true; },
                            [node](bool, bool) { zub_core::list::list_scroll_to_end(node); });
    }
    if (m_scroll_to_row) {
        zub_reactive::watch([binding = *m_scroll_to_row] { return binding.get(); },
                            [node](const std::optional<std::size_t>& row, const auto&) {
                                if (row)
                                    zub_core::list::list_scroll_to_row(node, *row);
                            });
    }
    if (m_editing.is_dynamic()) {
        zub_reactive::watch([f = m_editing.callback()] { return f(); },
                            [node](bool on, bool) { zub_core::list::list_set_editing(node, on); });
    }
}

template <class T, class K>
void List<T, K>::bind_selection(RNode node, const std::shared_ptr<detail::ListShared>& shared,
                                const std::optional<zub_base::SharedFunction<void()>>& sync_selection) const
{
    // The bindings.
    if (m_selection) {
        zub_reactive::bind([selected_token = m_selection->selected_token] { return selected_token(); },
                           [shared, sync = *sync_selection, first = true](std::optional<std::uint64_t> token) mutable {
                               const bool first_run = std::exchange(first, false);
                               std::optional<std::optional<std::uint64_t>> mark = std::exchange(shared->selection_mark, std::nullopt);
                               const bool echo = mark && *mark == token;
                               shared->selection_flag = token && !first_run && !echo;
                               sync();
                           });
    }
    if (m_selected_rows) {
        zub_reactive::bind([f = *m_selected_rows] { return f(); }, [node](std::vector<std::size_t> rows) {
            zub_reactive::on_main([node, rows = std::move(rows)]() mutable { zub_core::list::list_set_selected(node, std::move(rows)); });
        });
    }
}

} // namespace zub_pieces::structure
