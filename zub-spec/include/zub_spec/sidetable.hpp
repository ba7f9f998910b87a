#pragma once

// Per-view state a backend keeps outside the native objects, keyed by the
// native handle. Every table registers a sweeper on its thread, so one
// `sweep(handle)` at release time makes every table forget the view.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include <zub_base/shared_function.hpp>

namespace zub_spec::sidetable {

using NativeHandle = std::uintptr_t;
using Sweeper = zub_base::SharedFunction<void(NativeHandle)>;

namespace detail {
// Appends to this thread's sweepers; building during a sweep's copy is fine.
void register_sweeper(Sweeper sweeper);
// Stops the process: a table used inside its own `with`.
[[noreturn]] void borrow_conflict();
} // namespace detail

// Every table of this thread forgets the handle, in the order they were built.
void sweep(NativeHandle handle);

template <class T>
class SideTable {
public:
    using Teardown = zub_base::SharedFunction<void(T)>;

    static SideTable build(Teardown teardown = nullptr) {
        SideTable table { std::make_shared<Cell>(), std::move(teardown) };
        detail::register_sweeper([map = table.m_map, teardown = table.m_teardown](NativeHandle h) {
            auto value = take_from(*map, h);
            if (value && teardown) teardown(std::move(*value));
        });
        return table;
    }
    template <class F>
    static SideTable with_teardown(F&& f) {
        return build(Teardown(std::forward<F>(f)));
    }

    // The previous value comes back; the teardown is not called for it.
    std::optional<T> insert(NativeHandle h, T value) {
        Borrow b(*m_map);
        auto [it, fresh] = m_map->map.try_emplace(h, std::move(value));
        if (fresh) return std::nullopt;
        // try_emplace leaves `value` untouched when the key exists.
        std::optional<T> old = std::move(it->second);
        it->second = std::move(value);
        return old;
    }

    std::optional<T> get(NativeHandle h) const {
        Borrow b(*m_map);
        auto it = m_map->map.find(h);
        if (it == m_map->map.end()) return std::nullopt;
        return it->second;
    }

    bool contains(NativeHandle h) const {
        Borrow b(*m_map);
        return m_map->map.contains(h);
    }

    // Runs f with the value while the table is borrowed; nothing when absent.
    template <class F>
    auto with(NativeHandle h, F&& f) -> std::optional<std::invoke_result_t<F&&, T&>> {
        Borrow b(*m_map);
        auto it = m_map->map.find(h);
        if (it == m_map->map.end()) return std::nullopt;
        return std::forward<F>(f)(it->second);
    }

    // With a teardown the value goes to it (outside the borrow) and nothing comes back.
    std::optional<T> remove(NativeHandle h) {
        auto value = take_from(*m_map, h);
        if (value && m_teardown) {
            m_teardown(std::move(*value));
            return std::nullopt;
        }
        return value;
    }

    // Never calls the teardown.
    std::optional<T> take(NativeHandle h) { return take_from(*m_map, h); }

private:
    struct Cell {
        std::unordered_map<NativeHandle, T> map;
        bool in_use = false;
    };
    struct Borrow {
        explicit Borrow(Cell& c) : cell(c) {
            if (cell.in_use) detail::borrow_conflict();
            cell.in_use = true;
        }
        ~Borrow() { cell.in_use = false; }
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;
        Cell& cell;
    };

    SideTable(std::shared_ptr<Cell> map, Teardown teardown) : m_map(std::move(map)), m_teardown(std::move(teardown)) { }

    static std::optional<T> take_from(Cell& cell, NativeHandle h) {
        Borrow b(cell);
        auto it = cell.map.find(h);
        if (it == cell.map.end()) return std::nullopt;
        std::optional<T> value = std::move(it->second);
        cell.map.erase(it);
        return value;
    }

    std::shared_ptr<Cell> m_map;
    Teardown m_teardown;
};

} // namespace zub_spec::sidetable
