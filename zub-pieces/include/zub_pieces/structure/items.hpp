#pragma once

// The row machinery of lists: an item source, the row connection that keeps
// a snapshot of its items, the slot (item and key signals) one row reads,
// and the row builder that makes a row's scope and slot and can later point
// the row at another item without building it again. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::structure {

// A list's data source: the current items in row order, and each item's key.
template <class T, class K>
struct Items {
    zub_base::SharedFunction<std::vector<T>()> data;
    zub_base::SharedFunction<K(const T&)> key_fn;
};

template <class T, class K, class D, class F>
Items<T, K> items(D data, F key_fn)
{
    return Items<T, K> { std::move(data), std::move(key_fn) };
}

// What one row reads: the item it shows and that item's key.
template <class T, class K>
struct ItemSlot {
    zub_reactive::Signal<T> item;
    zub_reactive::Signal<K> key;
};

template <class T, class K>
class ItemsConn {
public:
    explicit ItemsConn(Items<T, K> source) : m_data(std::move(source.data)), m_key_fn(std::move(source.key_fn)) {}

    // Takes a new snapshot of the data; the data function's reads are tracked
    // by whatever reaction calls this.
    void refresh() { m_entries = m_data(); }
    std::size_t len() const { return m_entries.size(); }

    // Row i's slot, its two signals made in the current scope; none past the end.
    std::optional<ItemSlot<T, K>> slot_at(std::size_t i) const
    {
        if (i >= m_entries.size())
            return std::nullopt;
        T item = m_entries[i];
        K key = m_key_fn(item);
        return ItemSlot<T, K> { zub_reactive::Signal<T>::create(std::move(item)), zub_reactive::Signal<K>::create(std::move(key)) };
    }

    // Points a slot at row i: its key, then its item. Nothing happens past the
    // end; a slot whose scope is gone drops the sets.
    void rebind(const ItemSlot<T, K>& slot, std::size_t i) const
    {
        if (i >= m_entries.size())
            return;
        T item = m_entries[i];
        K key = m_key_fn(item);
        slot.key.set(std::move(key));
        slot.item.set(std::move(item));
    }

private:
    zub_base::SharedFunction<std::vector<T>()> m_data;
    zub_base::SharedFunction<K(const T&)> m_key_fn;
    std::vector<T> m_entries;
};

// Runs `f` in a new child scope of the current scope, which its parent disposes.
template <class F>
decltype(auto) in_row_scope(F&& f)
{
    return zub_reactive::Scope::child().enter(std::forward<F>(f));
}

// A built row: its scope, which the holder disposes when the row goes, and
// the rebinder that points the row at another data row.
struct BuiltRow {
    zub_reactive::Scope scope;
    zub_base::SharedFunction<void(std::size_t)> rebind;
};

// The row builder over a connection: for row i it makes the row scope as a
// child of the current scope, the slot in it, and builds the row's content
// with `row_fn` in a further child scope. Past the end the row is empty and
// its rebinder does nothing.
template <class T, class K>
zub_base::SharedFunction<BuiltRow(std::size_t)> slot_builder(std::shared_ptr<ItemsConn<T, K>> conn, zub_base::SharedFunction<void(ItemSlot<T, K>)> row_fn)
{
    return [conn, row_fn](std::size_t i) {
        zub_reactive::Scope row = zub_reactive::Scope::child();
        zub_base::SharedFunction<void(std::size_t)> rebind = [](std::size_t) {};
        row.enter([&] {
            std::optional<ItemSlot<T, K>> slot = conn->slot_at(i);
            if (!slot)
                return;
            in_row_scope([&] { row_fn(*slot); });
            rebind = [conn, slot = *slot](std::size_t j) { conn->rebind(slot, j); };
        });
        return BuiltRow { row, std::move(rebind) };
    };
}

} // namespace zub_pieces::structure
