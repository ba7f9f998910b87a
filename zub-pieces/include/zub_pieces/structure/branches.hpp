#pragma once

// The data of a tree piece: one flat list of nodes, each naming its key and
// its parent's key. The connection flattens them into 64-bit node tokens
// (the row token of the key, so a node keeps its token across refreshes,
// reorderings and re-parentings) and answers counts, children, keys,
// parents and the reactive row slots of displayed rows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <zub_base/borrow_cell.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_pieces/structure/items.hpp>

namespace zub_pieces::structure {

using Parent = std::optional<std::uint64_t>; // none: the top level

template <class T, class K>
struct Branches {
    zub_base::SharedFunction<std::vector<T>()> nodes; // every node, in display order
    zub_base::SharedFunction<K(const T&)> key;
    zub_base::SharedFunction<std::optional<K>(const T&)> parent;
};

template <class T, class K, class N, class KF, class PF>
Branches<T, K> branches(N nodes, KF key, PF parent)
{
    return Branches<T, K> { std::move(nodes), std::move(key), std::move(parent) };
}

// The token map of one refresh.
struct TreeShape {
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> top;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;
    std::unordered_map<std::uint64_t, Parent> parents;
    std::unordered_map<std::uint64_t, std::size_t> index;

    const std::vector<std::uint64_t>* children_of(Parent parent) const
    {
        if (!parent)
            return &top;
        auto it = children.find(*parent);
        return it == children.end() ? nullptr : &it->second;
    }
    // The structure without the rows' contents: (token, parent) in order.
    std::vector<std::pair<std::uint64_t, Parent>> fingerprint() const
    {
        std::vector<std::pair<std::uint64_t, Parent>> out;
        out.reserve(order.size());
        for (std::uint64_t t : order)
            out.emplace_back(t, parents.at(t));
        return out;
    }
};

// An unknown token (one the last refresh did not see) gets the empty answers.
template <class T, class K>
class BranchesConn {
public:
    explicit BranchesConn(Branches<T, K> source) : m_source(std::move(source)) {}

    // Re-reads the nodes (tracked by the calling reaction) and rebuilds the
    // shape wholesale; a parent key that names no node makes a node top level.
    std::vector<std::pair<std::uint64_t, Parent>> refresh()
    {
        std::vector<T> rows = m_source.nodes();
        TreeShape shape;
        shape.order.reserve(rows.size());
        for (const T& row : rows)
            shape.order.push_back(key_token(m_source.key(row)));
        std::unordered_set<std::uint64_t> known(shape.order.begin(), shape.order.end());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const std::uint64_t t = shape.order[j];
            Parent parent;
            if (std::optional<K> p = m_source.parent(rows[j])) {
                std::uint64_t pt = key_token(*p);
                if (known.contains(pt))
                    parent = pt;
            }
            shape.parents[t] = parent;
            (parent ? shape.children[*parent] : shape.top).push_back(t);
            shape.index[t] = j;
        }
        auto fingerprint = shape.fingerprint();
        *m_rows.borrow_mut("the rows of a tree") = std::move(rows);
        *m_shape.borrow_mut("the shape of a tree") = std::move(shape);
        return fingerprint;
    }

    std::vector<std::uint64_t> tokens_now() const { return m_shape.borrow("the shape of a tree")->order; }

    std::size_t children_len(Parent parent) const
    {
        auto shape = m_shape.borrow("the shape of a tree");
        const auto* list = shape->children_of(parent);
        return list ? list->size() : 0;
    }

    // 0 for an unknown parent or a position past the end.
    std::uint64_t child_token(Parent parent, std::size_t position) const
    {
        auto shape = m_shape.borrow("the shape of a tree");
        const auto* list = shape->children_of(parent);
        return list && position < list->size() ? (*list)[position] : 0;
    }

    std::optional<K> key_of(std::uint64_t token) const
    {
        std::optional<std::size_t> at = position_of(token);
        auto rows = m_rows.borrow("the rows of a tree");
        if (!at || *at >= rows->size())
            return std::nullopt;
        return m_source.key((*rows)[*at]);
    }

    // None for an unknown token; some(none) for a top-level node.
    std::optional<Parent> parent_of(std::uint64_t token) const
    {
        auto shape = m_shape.borrow("the shape of a tree");
        auto it = shape->parents.find(token);
        if (it == shape->parents.end())
            return std::nullopt;
        return it->second;
    }

    static std::uint64_t token_of(const K& key) { return key_token(key); }

    // A fresh slot for the node, its signals in the current scope.
    std::optional<ItemSlot<T, K>> slot_for(std::uint64_t token) const
    {
        std::optional<T> row = row_of(token);
        if (!row)
            return std::nullopt;
        K key = m_source.key(*row);
        auto item = zub_reactive::Signal<T>::create(std::move(*row));
        auto key_signal = zub_reactive::Signal<K>::create(std::move(key));
        return ItemSlot<T, K> { item, key_signal };
    }

    void rebind(const ItemSlot<T, K>& slot, std::uint64_t token) const
    {
        std::optional<T> row = row_of(token);
        if (!row)
            return;
        K key = m_source.key(*row);
        slot.key.set(std::move(key));
        slot.item.set(std::move(*row));
    }

private:
    std::optional<std::size_t> position_of(std::uint64_t token) const
    {
        auto shape = m_shape.borrow("the shape of a tree");
        auto it = shape->index.find(token);
        if (it == shape->index.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<T> row_of(std::uint64_t token) const
    {
        std::optional<std::size_t> at = position_of(token);
        auto rows = m_rows.borrow("the rows of a tree");
        if (!at || *at >= rows->size())
            return std::nullopt;
        return (*rows)[*at];
    }

    Branches<T, K> m_source;
    zub_base::BorrowCell<std::vector<T>> m_rows;
    zub_base::BorrowCell<TreeShape> m_shape;
};

template <class T, class K>
std::shared_ptr<BranchesConn<T, K>> connect(Branches<T, K> source)
{
    return std::make_shared<BranchesConn<T, K>>(std::move(source));
}

} // namespace zub_pieces::structure
