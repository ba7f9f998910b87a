#pragma once

// The shared model of an ordered set of open tabs and the selected one: two
// signals and exact rules for opening, selecting, stepping, closing and
// moving. It holds ids only; what a tab shows belongs to its owner. Copies
// share the state. Every operation but `ids` and `selected_id` reads
// untracked, so calling one from a reaction subscribes it to nothing.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <zub_reactive/flush.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::tabs {

// Whether `open` makes the tab the selected one.
enum class Selection : bool { Behind, Selected };

template <class K>
class TabSet {
public:
    // Both signals belong to the scope current now.
    static TabSet create()
    {
        return TabSet(zub_reactive::Signal<std::vector<K>>::create({}), zub_reactive::Signal<std::optional<K>>::create(std::nullopt));
    }

    std::vector<K> ids() const { return tabs.get(); }
    std::optional<K> selected_id() const { return selected.get(); }

    bool contains(const K& id) const { return index_of(tabs.get_untracked(), id).has_value(); }

    void open(const K& id, Selection selection)
    {
        zub_reactive::batch([&] {
            if (!contains(id))
                tabs.update([&](std::vector<K>& list) { list.push_back(id); });
            if (selection == Selection::Selected)
                selected.set(id);
            else if (!selected.get_untracked())
                selected.set(id);
        });
    }

    bool select(const K& id)
    {
        if (!contains(id))
            return false;
        selected.set(id);
        return true;
    }

    // With nothing valid selected, forward selects the second tab and backward the last.
    void select_next(bool backward)
    {
        std::vector<K> list = tabs.get_untracked();
        const std::size_t n = list.size();
        if (n == 0)
            return;
        std::optional<K> current = selected.get_untracked();
        std::size_t p = 0;
        if (current)
            p = index_of(list, *current).value_or(0);
        std::size_t next = backward ? (p + n - 1) % n : (p + 1) % n;
        selected.set(list[next]);
    }

    // The right neighbour of a closed selected tab is selected, else the new last tab.
    bool close(const K& id)
    {
        std::vector<K> list = tabs.get_untracked();
        std::optional<std::size_t> found = index_of(list, id);
        if (!found)
            return false;
        const std::size_t i = *found;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        const std::size_t m = list.size();
        zub_reactive::batch([&] {
            std::optional<K> current = selected.get_untracked();
            if (current && *current == id) {
                std::optional<K> next;
                if (i < m)
                    next = list[i];
                else if (m > 0)
                    next = list.back();
                selected.set(std::move(next));
            }
            tabs.set(std::move(list));
        });
        return true;
    }

    // `to` counts positions in the final order; any index at or past the end makes the tab last.
    bool move_to(const K& id, std::size_t to)
    {
        std::vector<K> list = tabs.get_untracked();
        std::optional<std::size_t> found = index_of(list, id);
        if (!found)
            return false;
        const std::size_t i = *found;
        const std::size_t t = std::min(to, list.size() - 1);
        if (i == t)
            return true;
        K moving = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(t), std::move(moving));
        tabs.set(std::move(list));
        return true;
    }

    zub_reactive::Signal<std::vector<K>> tabs;
    zub_reactive::Signal<std::optional<K>> selected;

private:
    TabSet(zub_reactive::Signal<std::vector<K>> t, zub_reactive::Signal<std::optional<K>> s) : tabs(t), selected(s) {}

    static std::optional<std::size_t> index_of(const std::vector<K>& list, const K& id)
    {
        auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - list.begin());
    }
};

} // namespace zub_pieces::tabs
