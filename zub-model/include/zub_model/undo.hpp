#pragma once

// The undo stack: captures the user's changes of the stores it watches,
// seals one unit per reactive turn (or per outermost group), and replays
// units through per-store appliers with the author "undo" or "redo", so the
// replay itself is not captured. Its state is published as four signals.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_model/change.hpp>
#include <zub_model/store.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_model {

struct UndoUnit {
    std::vector<Change> changes; // in the order they happened, authors cleared
    const char* title = "";
    SharedValue context;
};

struct StoreOps {
    zub_base::SharedFunction<void(std::uint64_t handle, const char* label, const SharedValue& value)> set;
    zub_base::SharedFunction<void(std::uint64_t handle, const SharedValue& record, std::optional<std::size_t> position)> insert;
    zub_base::SharedFunction<void(std::uint64_t handle)> remove;
    zub_base::SharedFunction<void(std::uint64_t handle, std::size_t position)> move;
};

struct ContextHook {
    zub_base::SharedFunction<SharedValue()> capture;
    zub_base::SharedFunction<void(const SharedValue&)> restore;
    SharedValue base;
};

struct UndoCheckpoint {
    std::deque<UndoUnit> undo;
    std::vector<UndoUnit> redo;
    std::vector<Change> pending;
};

// "last_visit" -> "Last visit": dashes and underscores become blanks, a
// leading ASCII lower-case letter is capitalised.
std::string default_undo_title(const char* title);

struct UndoInner;
class UndoStack;

// An open group; closing (destroying) it ends the group.
class UndoGroup {
public:
    explicit UndoGroup(std::shared_ptr<UndoInner> inner) : m_inner(std::move(inner)) {}
    UndoGroup(UndoGroup&&) noexcept = default;
    UndoGroup& operator=(UndoGroup&&) = delete;
    UndoGroup(const UndoGroup&) = delete;
    ~UndoGroup();

private:
    std::shared_ptr<UndoInner> m_inner;
};

class UndoStack {
public:
    // A limit below 1 counts as 1.
    static UndoStack create(std::size_t limit);

    template <Identified T>
    void watch(const Store<T>& store);

    void capture(const Change& change);
    void seal();
    bool undo();
    bool redo();
    void apply(const Change& change, bool backwards);
    void clear();
    void refresh();
    UndoGroup begin_group(const char* title);
    UndoCheckpoint checkpoint() const;
    void restore_checkpoint(const UndoCheckpoint& checkpoint);
    void restore_context();
    void set_context_hook(ContextHook hook);
    void set_title_fn(zub_base::SharedFunction<std::string(const char*)> title_fn);

    zub_reactive::Signal<bool> can_undo() const;
    zub_reactive::Signal<bool> can_redo() const;
    zub_reactive::Signal<std::string> undo_title() const;
    zub_reactive::Signal<std::string> redo_title() const;

    std::size_t undo_count() const;
    std::size_t redo_count() const;
    std::size_t pending_count() const;

private:
    friend class UndoGroup;
    explicit UndoStack(std::shared_ptr<UndoInner> inner) : m_inner(std::move(inner)) {}
    void register_store(std::uint64_t key, StoreOps ops);
    std::shared_ptr<UndoInner> m_inner;
};

namespace detail {
template <Identified T>
std::optional<std::size_t> scan_position(const Keyed<T>& c, std::uint64_t handle)
{
    for (std::size_t i = 0; i < c.items.size(); ++i)
        if (static_cast<std::uint64_t>(c.items[i].handle()) == handle)
            return i;
    return std::nullopt;
}
} // namespace detail

template <Identified T>
void UndoStack::watch(const Store<T>& store)
{
    StoreBody<T>* body = &store.body();
    NodeId node = store.node();
    std::uint64_t key = store.key();
    StoreOps ops;
    ops.set = [body, node, key](std::uint64_t handle, const char* label, const SharedValue& value) {
        intern({ node, handle });
        {
            std::unique_lock write(body->lock);
            T* record = body->collection.find(handle);
            if (!record || !apply_field(*record, label, value))
                return;
        }
        body->version.fetch_add(1, std::memory_order_acq_rel);
        announce_op({ key, handle, field_key(label) }, label, Op::Set);
    };
    ops.insert = [body, node, key](std::uint64_t handle, const SharedValue& record_value, std::optional<std::size_t> position) {
        const T* record = value_as<T>(record_value);
        if (!record)
            return;
        bool wanted = values_wanted() && !previewing();
        std::size_t at = 0;
        {
            std::unique_lock write(body->lock);
            auto& c = body->collection;
            if (position && *position < c.items.size()) {
                at = *position;
                c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(at), *record);
                c.reindex();
            } else {
                at = c.items.size();
                c.index[handle] = at;
                c.items.push_back(*record);
            }
        }
        body->version.fetch_add(1, std::memory_order_acq_rel);
        detail::announce_structural(node, key, handle, "undo", Op::Insert, wanted ? share_value(at) : SharedValue {},
                                    wanted ? share_value(*record) : SharedValue {});
    };
    ops.remove = [body, node, key](std::uint64_t handle) {
        bool wanted = values_wanted() && !previewing();
        SharedValue copy, position;
        {
            std::unique_lock write(body->lock);
            auto& c = body->collection;
            if (auto pos = detail::scan_position(c, handle)) {
                if (wanted) {
                    copy = share_value(c.items[*pos]);
                    position = share_value(*pos);
                }
                c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(*pos));
                c.reindex();
            }
        }
        // Announced even when the record was absent, so sinks learn of the deletion.
        body->version.fetch_add(1, std::memory_order_acq_rel);
        detail::announce_structural(node, key, handle, "undo", Op::Delete, std::move(copy), std::move(position));
    };
    ops.move = [body, node, key](std::uint64_t handle, std::size_t target) {
        bool wanted = values_wanted() && !previewing();
        std::size_t from = 0;
        {
            std::unique_lock write(body->lock);
            auto& c = body->collection;
            auto pos = detail::scan_position(c, handle);
            if (!pos || *pos == target || *pos >= c.items.size() || target >= c.items.size())
                return;
            from = *pos;
            T record = std::move(c.items[from]);
            c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(from));
            c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(target), std::move(record));
            c.reindex();
        }
        body->version.fetch_add(1, std::memory_order_acq_rel);
        detail::announce_structural(node, key, handle, "move", Op::Move, wanted ? share_value(from) : SharedValue {},
                                    wanted ? share_value(target) : SharedValue {});
    };
    register_store(key, std::move(ops));
}

} // namespace zub_model
