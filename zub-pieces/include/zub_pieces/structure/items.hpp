#pragma once

// The row machinery shared by lists and repeated children: an item source,
// the row connection that keeps a snapshot of its items with one row token
// per item, the slot (item and key signals) one row reads, and the row
// builder that builds a row under a host node in its own scope and can later
// point it at another data row without building it again. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/borrow_cell.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/list/list.hpp>
#include <zub_core/tree/cells.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::structure {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::RNode;
using zub_core::tree::BuiltRow;

// The row token of a key: SipHash-1-3 with the zero key over the key's bytes
// (a text's UTF-8 bytes and 0xFF; an integer's 8 bytes, least significant
// first; a pair's position then its text). Equal keys give equal tokens.
std::uint64_t key_token(std::string_view key);
std::uint64_t key_token(std::uint64_t key);
std::uint64_t key_token(const std::pair<std::uint64_t, std::string>& key);

// A data source: the current items in row order, and each item's key.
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

// The same, with the item and key types taken from the two functions.
template <class D, class F>
auto items(D data, F key_fn)
{
    using T = typename std::invoke_result_t<D&>::value_type;
    using K = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return Items<T, K> { std::move(data), std::move(key_fn) };
}

// What one row reads: the item it shows and that item's key.
template <class T, class K>
struct ItemSlot {
    zub_reactive::Signal<T> item;
    zub_reactive::Signal<K> key;
};

// The row connection: the snapshot of the last refresh, edited in place by
// local moves and removals until the next refresh replaces it. An index that
// names no row is never an error: lookups answer none, edits do nothing.
template <class T, class K>
class ItemsConn {
public:
    explicit ItemsConn(Items<T, K> source) : m_data(std::move(source.data)), m_key_fn(std::move(source.key_fn)) {}

    // Takes a new snapshot; the data function's reads are tracked by whatever
    // reaction calls this. No borrow is held while the data and key functions
    // run, so they see the previous snapshot; when one unwinds nothing changes.
    // A change mostly leaves the rows before and after it as they were, so
    // the keys the last snapshot began and ended with keep their tokens and
    // only the keys between are hashed.
    std::vector<std::uint64_t> refresh()
    {
        std::vector<T> fresh = m_data();
        std::vector<K> keys;
        keys.reserve(fresh.size());
        for (const T& item : fresh)
            keys.push_back(m_key_fn(item));
        std::vector<std::uint64_t> tokens(keys.size());
        {
            auto old_keys = m_keys.borrow("the row keys of a list");
            auto old_tokens = m_tokens.borrow("the row tokens of a list");
            const std::size_t n = keys.size();
            const std::size_t m = old_keys->size();
            std::size_t head = 0;
            for (; head < n && head < m && keys[head] == (*old_keys)[head]; ++head)
                tokens[head] = (*old_tokens)[head];
            std::size_t tail = 0;
            for (; tail < n - head && tail < m - head && keys[n - 1 - tail] == (*old_keys)[m - 1 - tail]; ++tail)
                tokens[n - 1 - tail] = (*old_tokens)[m - 1 - tail];
            for (std::size_t i = head; i < n - tail; ++i)
                tokens[i] = key_token(keys[i]);
        }
        *m_entries.borrow_mut("the rows of a list") = std::move(fresh);
        *m_keys.borrow_mut("the row keys of a list") = std::move(keys);
        auto stored = m_tokens.borrow_mut("the row tokens of a list");
        stored->assign(tokens.begin(), tokens.end());
        return tokens;
    }

    std::size_t len() const { return m_entries.borrow("the rows of a list")->size(); }

    std::optional<std::uint64_t> token_at(std::size_t i) const
    {
        auto tokens = m_tokens.borrow("the row tokens of a list");
        if (i >= tokens->size())
            return std::nullopt;
        return (*tokens)[i];
    }

    std::vector<std::uint64_t> token_list() const { return *m_tokens.borrow("the row tokens of a list"); }

    // Row i's slot, its two signals made in the current scope.
    std::optional<ItemSlot<T, K>> slot_at(std::size_t i) const
    {
        std::optional<T> item = item_at(i);
        if (!item)
            return std::nullopt;
        K key = m_key_fn(*item);
        auto item_signal = zub_reactive::Signal<T>::create(std::move(*item));
        auto key_signal = zub_reactive::Signal<K>::create(std::move(key));
        return ItemSlot<T, K> { item_signal, key_signal };
    }

    // Points a slot at row i: its key, then its item (plain sets). A slot
    // whose scope is gone drops the sets.
    void rebind(const ItemSlot<T, K>& slot, std::size_t i) const
    {
        std::optional<T> item = item_at(i);
        if (!item)
            return;
        K key = m_key_fn(*item);
        slot.key.set(std::move(key));
        slot.item.set(std::move(*item));
    }

    // The key of row i, reported to selections and activations. The only
    // call of the key function made while the rows are borrowed.
    std::optional<K> select_ref(std::size_t i) const
    {
        auto entries = m_entries.borrow("the rows of a list");
        if (i >= entries->size())
            return std::nullopt;
        return m_key_fn((*entries)[i]);
    }

    // The row at `from` ends at `to`; it keeps its token.
    void move_row(std::size_t from, std::size_t to)
    {
        const std::size_t n = len();
        if (from >= n || to >= n)
            return;
        auto entries = m_entries.borrow_mut("the rows of a list");
        auto tokens = m_tokens.borrow_mut("the row tokens of a list");
        auto keys = m_keys.borrow_mut("the row keys of a list");
        move_within(*entries, from, to);
        move_within(*tokens, from, to);
        move_within(*keys, from, to);
    }

    void remove_row(std::size_t i)
    {
        if (i >= len())
            return;
        auto entries = m_entries.borrow_mut("the rows of a list");
        auto tokens = m_tokens.borrow_mut("the row tokens of a list");
        auto keys = m_keys.borrow_mut("the row keys of a list");
        entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(i));
        tokens->erase(tokens->begin() + static_cast<std::ptrdiff_t>(i));
        keys->erase(keys->begin() + static_cast<std::ptrdiff_t>(i));
    }

    // A copy of row i's item, for the one row that needs it.
    std::optional<T> item_at(std::size_t i) const
    {
        auto entries = m_entries.borrow("the rows of a list");
        if (i >= entries->size())
            return std::nullopt;
        return (*entries)[i];
    }

    template <class V>
    static void move_within(std::vector<V>& values, std::size_t from, std::size_t to)
    {
        V moving = std::move(values[from]);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(from));
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    }

private:
    zub_base::SharedFunction<std::vector<T>()> m_data;
    zub_base::SharedFunction<K(const T&)> m_key_fn;
    zub_base::BorrowCell<std::vector<T>> m_entries;
    zub_base::BorrowCell<std::vector<std::uint64_t>> m_tokens;
    // The key of each entry, at the same position: what the next refresh
    // compares to reuse tokens.
    zub_base::BorrowCell<std::vector<K>> m_keys;
};

// Runs `f` in a new child scope of the current scope, which its parent disposes.
template <class F>
decltype(auto) in_row_scope(F&& f)
{
    return zub_reactive::Scope::child().enter(std::forward<F>(f));
}

// The row function of a list or of repeated children.
template <class T, class K>
using RowFn = zub_base::SharedFunction<AnyPiece(ItemSlot<T, K>)>;

// Wraps a function answering any piece into a row function.
template <class T, class K, class F>
RowFn<T, K> row_fn(F f)
{
    return [f = std::move(f)](ItemSlot<T, K> slot) mutable { return AnyPiece::make(f(slot)); };
}

// The row builder over a connection: for row i it makes the row scope as a
// child of the current scope with the slot in it, and builds the row's piece
// under `host` in a further child scope. Past the end the row is empty and
// its rebinder does nothing. The rebinder keeps the connection alive.
template <class T, class K>
zub_core::list::RowBuilder slot_builder(std::shared_ptr<ItemsConn<T, K>> conn, RowFn<T, K> row)
{
    return [conn = std::move(conn), row = std::move(row)](std::size_t i, RNode host) {
        zub_reactive::Scope row_scope = zub_reactive::Scope::child();
        zub_core::tree::RowRebind rebind = [](std::size_t) {};
        row_scope.enter([&] {
            std::optional<ItemSlot<T, K>> slot = conn->slot_at(i);
            if (!slot)
                return;
            in_row_scope([&] {
                BuildCx cx(host);
                static_cast<void>(std::move(row(*slot)).build(cx));
            });
            rebind = [conn, slot = *slot](std::size_t j) { conn->rebind(slot, j); };
        });
        return BuiltRow { row_scope, std::move(rebind) };
    };
}

} // namespace zub_pieces::structure
