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

// The appliers through which undo and redo write into one store. Each answers
// whether it changed the store; a refused application writes and announces nothing.
struct StoreOps {
    zub_base::SharedFunction<bool(std::uint64_t handle, const char* label, const SharedValue& value)> set;
    zub_base::SharedFunction<bool(std::uint64_t handle, const SharedValue& record, std::optional<std::size_t> position)> insert;
    // `delete`; always true, and announced even for a record that is not there.
    zub_base::SharedFunction<bool(std::uint64_t handle)> remove;
    zub_base::SharedFunction<bool(std::uint64_t handle, std::size_t position)> move;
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
        // The field path announced below needs its parent node.
        intern({ node, handle });
        {
            std::unique_lock write(body->lock);
            auto& c = body->collection;
            auto at = c.index.find(handle);
            if (at == c.index.end() || at->second >= c.items.size() || !apply_field(c.items[at->second], label, value))
                return false;
        }
        body->version.fetch_add(1, std::memory_order_acq_rel);
        announce_op({ key, handle, field_key(label) }, label, Op::Set);
        return true;
    };
    ops.insert = [store](std::uint64_t handle, const SharedValue& record_value, std::optional<std::size_t> position) {
        const T* found = value_as<T>(record_value);
        if (!found)
            return false;
        T record = *found;
        store.restructure("undo", Op::Insert, handle, [&](Keyed<T>& c) {
            if (position && *position < c.items.size()) {
                c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(*position), std::move(record));
                c.stale = true;
            } else {
                c.index[static_cast<std::uint64_t>(record.handle())] = c.items.size();
                c.items.push_back(std::move(record));
            }
        });
        return true;
    };
    ops.remove = [store](std::uint64_t handle) {
        // Announced even when the record was absent, so sinks learn of the deletion.
        store.restructure("undo", Op::Delete, handle, [&](Keyed<T>& c) { c.remove(handle); });
        return true;
    };
    ops.move = [store](std::uint64_t handle, std::size_t target) {
        std::optional<std::size_t> from = store.with_untracked([&](const Keyed<T>& c) -> std::optional<std::size_t> {
            auto pos = detail::scan_position(c, handle);
            if (!pos || *pos == target || *pos >= c.items.size() || target >= c.items.size())
                return std::nullopt;
            return pos;
        });
        if (!from)
            return false;
        store.restructure("move", Op::Move, handle, [&](Keyed<T>& c) {
            // Checked again: another thread may have changed the list in between.
            if (*from < c.items.size() && target < c.items.size()) {
                T record = std::move(c.items[*from]);
                c.items.erase(c.items.begin() + static_cast<std::ptrdiff_t>(*from));
                c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(target), std::move(record));
                c.stale = true;
            }
        });
        return true;
    };
    register_store(key, std::move(ops));
}

} // namespace zub_model
