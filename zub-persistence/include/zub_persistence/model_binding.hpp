#pragma once

// The record-type bindings over the model store: each record type's rows
// live in a zub_model::Store, the engine's change hub is the model store's
// change announcements, wide keys are the model store's interned keys, and
// undo is the model store's undo stack with each store's appliers.
//
//     auto c = ModelContainer::open_with(driver,
//         Schema().with<HistoryRecord>(model_store<HistoryRecord>()), {});

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_model/store.hpp>
#include <zub_model/undo.hpp>
#include <zub_persistence/container.hpp>
#include <zub_persistence/relations.hpp>
#include <zub_persistence/store_seam.hpp>
#include <zub_persistence/worker.hpp>

namespace zub_persistence {

// A NUL-terminated copy of the text that lives until the process ends: the
// model store's change labels and authors are static texts.
const char* static_text(std::string_view text);

// Installs the model store's key table as the process's registry of wide keys,
// and a change hub over the model store's announcements on the calling thread.
void bind_model_store();

// The undo stack that record types register their appliers with.
struct ModelUndoTarget final : UndoTarget {
    explicit ModelUndoTarget(zub_model::UndoStack s) : stack(std::move(s)) {}
    zub_model::UndoStack stack;
};

// The worker's undo history over a model undo stack; each write job is one group.
std::unique_ptr<worker::UndoHistory> model_undo_history(zub_model::UndoStack stack);

// A record a model store can hold; a stored one also declares its table.
template <class T>
concept StoreRecord = zub_model::Identified<T> && zub_model::HasFieldTable<T>;
template <class T>
concept StoredRecord = Model<T> && StoreRecord<T>;

// A record type's rows in a model store. Structural writes go through
// Store::restructure; re-read rows replace the resident record in place and
// announce one set per changed field on its field path.
template <StoreRecord T>
class ModelStore final : public TypedStore<T> {
public:
    const zub_model::Store<T>& store() const { return m_store; }

    std::uint64_t number() const override { return m_store.key(); }
    std::uint64_t key_of(const T& record) const override { return static_cast<std::uint64_t>(record.handle()); }
    bool is_resident(std::uint64_t key) const override
    {
        return m_store.with_untracked([&](const zub_model::Keyed<T>& c) { return slot(c, key).has_value(); });
    }
    std::optional<T> get(std::uint64_t key) const override
    {
        return m_store.with_untracked([&](const zub_model::Keyed<T>& c) -> std::optional<T> {
            auto at = slot(c, key);
            return at ? std::optional<T>(c.items[*at]) : std::nullopt;
        });
    }
    bool read(std::uint64_t key, FunctionRef<void(const T&)> reader) const override
    {
        return m_store.with_untracked([&](const zub_model::Keyed<T>& c) {
            auto at = slot(c, key);
            if (at)
                reader(c.items[*at]);
            return at.has_value();
        });
    }
    std::vector<std::pair<std::uint64_t, T>> records() const override
    {
        return m_store.with_untracked([](const zub_model::Keyed<T>& c) {
            std::vector<std::pair<std::uint64_t, T>> out;
            out.reserve(c.items.size());
            for (const T& r : c.items)
                out.emplace_back(static_cast<std::uint64_t>(r.handle()), r);
            return out;
        });
    }
    std::vector<std::uint64_t> keys() const override { return m_store.keys(); }
    std::size_t len() const override { return m_store.len(); }

    // The key must not be resident yet: the append does not look for it.
    void insert(std::uint64_t key, T record, std::string_view label) override
    {
        m_store.restructure(static_text(label), zub_model::Op::Insert, key, [&](zub_model::Keyed<T>& c) {
            c.index[key] = c.items.size();
            c.items.push_back(std::move(record));
        });
    }
    void remove(std::uint64_t key, std::string_view label) override
    {
        m_store.restructure(static_text(label), zub_model::Op::Delete, key, [&](zub_model::Keyed<T>& c) { c.remove(key); });
    }
    void replace(std::uint64_t key, T record, const std::vector<std::string_view>& fields) override
    {
        // Each field's value before and after, so that undo can write the old
        // one back (a parent's deletion nulls its children's keys this way).
        const bool wanted = zub_model::values_wanted() && !zub_model::previewing();
        std::vector<std::pair<zub_model::SharedValue, zub_model::SharedValue>> values(wanted ? fields.size() : 0);
        {
            std::unique_lock write(m_store.body().lock);
            auto& c = m_store.body().collection;
            auto at = slot(c, key);
            if (!at)
                return;
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = { zub_model::read_field(c.items[*at], fields[i]), zub_model::read_field(record, fields[i]) };
            c.items[*at] = std::move(record);
        }
        m_store.body().version.fetch_add(1, std::memory_order_acq_rel);
        // The field paths hang under the element path.
        zub_model::intern({ m_store.node(), key });
        for (std::size_t i = 0; i < fields.size(); ++i) {
            auto [prior, value] = i < values.size() ? std::move(values[i]) : std::pair<zub_model::SharedValue, zub_model::SharedValue> {};
            zub_model::announce_op({ m_store.key(), key, zub_model::field_key(fields[i]) }, static_text(fields[i]), zub_model::Op::Set, std::move(prior),
                std::move(value));
        }
    }
    void populate(std::vector<T> records) override { m_store.populate(std::move(records)); }
    std::size_t depopulate_many(const std::vector<std::uint64_t>& keys) override { return m_store.depopulate_many(keys); }
    bool is_observed(std::uint64_t key) const override { return m_store.is_observed(key); }
    void dispose_contents() override { m_store.dispose_contents(); }
    void watch_undo(UndoTarget& undo) override
    {
        if (auto* target = dynamic_cast<ModelUndoTarget*>(&undo))
            target->stack.watch(m_store);
    }

private:
    // The position the index maps the key to, when it lies inside the list.
    static std::optional<std::size_t> slot(const zub_model::Keyed<T>& c, std::uint64_t key)
    {
        auto it = c.index.find(key);
        return it != c.index.end() && it->second < c.items.size() ? std::optional<std::size_t>(it->second) : std::nullopt;
    }

    zub_model::Store<T> m_store;
};

// The factory binds the model store on the opening thread (bind_model_store),
// so that the container's change sink hears what these stores announce.
template <StoredRecord T>
StoreFactory<T> model_store()
{
    return [] {
        bind_model_store();
        return std::make_shared<ModelStore<T>>();
    };
}

// The rows of one join relation in a model store of their own.
inline StoreFactory<JoinRow> join_row_store()
{
    return [] {
        bind_model_store();
        return std::make_shared<ModelStore<JoinRow>>();
    };
}

// The model store of T in a container that attached T with model_store<T>().
template <StoredRecord T>
zub_model::Store<T> model_store_of(const ModelContainer& container)
{
    auto store = std::dynamic_pointer_cast<ModelStore<T>>(container.cache<T>());
    if (!store)
        zub_base::fatal("zub_persistence", "the record type was not attached with a model store");
    return store->store();
}

} // namespace zub_persistence
