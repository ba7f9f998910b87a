// The engine's seams over the model store: its change announcements, its key
// table, and its undo stack.

#include <zub_persistence/model_binding.hpp>

#include <mutex>
#include <string>
#include <unordered_set>

#include <zub_model/key.hpp>

#include "container_inner.hpp"

namespace zub_persistence {

const char* static_text(std::string_view text)
{
    struct Texts {
        std::mutex mutex;
        std::unordered_set<std::string> set;
    };
    // Never freed: announced changes keep pointers to these texts.
    static auto* texts = new Texts;
    std::lock_guard lock(texts->mutex);
    return texts->set.emplace(text).first->c_str();
}

namespace {

Change engine_change(const zub_model::Change& c)
{
    Change out;
    out.path = c.components;
    out.label = c.label;
    out.op = static_cast<Op>(c.op);
    if (c.author)
        out.author = std::string(c.author);
    return out;
}

static_assert(static_cast<int>(zub_model::Op::Set) == static_cast<int>(Op::Set) && static_cast<int>(zub_model::Op::Move) == static_cast<int>(Op::Move));
static_assert(zub_model::COLLECTION_KEY == ALL_ROWS && zub_model::WIDE_BIT == WIDE_KEY_BIT);

class ModelChangeHub final : public ChangeHub {
public:
    std::uint64_t install_change_sink(ChangeSink sink) override
    {
        return zub_model::install_change_sink([sink = std::move(sink)](const zub_model::Change& c) { sink(engine_change(c)); });
    }
    void remove_change_sink(std::uint64_t number) override { zub_model::remove_change_sink(number); }
    void with_author(std::string_view author, zub_base::UniqueFunction<void()> body) override
    {
        zub_model::with_author(static_text(author), [&] { body(); });
    }
    bool values_wanted() const override { return zub_model::values_wanted(); }
    void announce_set(const std::vector<std::uint64_t>& path, std::string_view label) override
    {
        zub_model::announce_op(path, static_text(label), zub_model::Op::Set);
    }
    void track(const std::vector<std::uint64_t>& path) override
    {
        if (path.empty())
            return;
        zub_model::NodeId node = zub_model::NodeId::root();
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            node = zub_model::intern({ node, path[i] });
        zub_model::track({ node, path.back() });
    }
};

class ModelKeys final : public KeyRegistry {
public:
    std::uint64_t handle(const RowKey& key) override
    {
        return std::visit(
            [](const auto& k) -> std::uint64_t {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, std::uint64_t>)
                    return zub_model::Key::integer(k).handle();
                else if constexpr (std::is_same_v<K, Key128>)
                    return zub_model::Key::uuid(k.value).handle();
                else if constexpr (std::is_same_v<K, std::string>)
                    return zub_model::Key::text(k).handle();
                else
                    return zub_model::Key::pair(k.first, k.second).handle();
            },
            key);
    }
    std::optional<RowKey> of_handle(std::uint64_t handle) const override
    {
        auto key = zub_model::Key::of_handle(handle);
        if (!key)
            return std::nullopt;
        return std::visit(
            [](const auto& k) -> RowKey {
                using K = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<K, zub_model::Key::Int>)
                    return RowKey(k.value);
                else if constexpr (std::is_same_v<K, zub_model::Key::Uuid>)
                    return RowKey(Key128 { k.value });
                else if constexpr (std::is_same_v<K, zub_model::Key::Str>)
                    return RowKey(*k.text);
                else
                    return RowKey(KeyPair { k.first, k.second });
            },
            key->value());
    }
};

class ModelUndoHistory final : public worker::UndoHistory {
public:
    explicit ModelUndoHistory(zub_model::UndoStack stack) : m_stack(std::move(stack)) {}

    struct Saved final : Checkpoint {
        explicit Saved(zub_model::UndoCheckpoint c) : checkpoint(std::move(c)) {}
        zub_model::UndoCheckpoint checkpoint;
    };
    std::unique_ptr<Checkpoint> checkpoint() override { return std::make_unique<Saved>(m_stack.checkpoint()); }
    void restore_checkpoint(const Checkpoint& checkpoint) override { m_stack.restore_checkpoint(static_cast<const Saved&>(checkpoint).checkpoint); }
    void begin_group(std::string_view title) override { m_groups.push_back(m_stack.begin_group(static_text(title))); }
    void end_group() override
    {
        if (!m_groups.empty())
            m_groups.pop_back();
    }
    bool undo() override { return m_stack.undo(); }
    bool redo() override { return m_stack.redo(); }
    bool can_undo() const override { return m_stack.can_undo().get_untracked(); }
    bool can_redo() const override { return m_stack.can_redo().get_untracked(); }

private:
    zub_model::UndoStack m_stack;
    std::vector<zub_model::UndoGroup> m_groups;
};

} // namespace

void bind_model_store()
{
    // Process-wide and never freed, like the key table it answers from.
    static auto* keys = new ModelKeys;
    set_key_registry(keys);
    if (!dynamic_cast<ModelChangeHub*>(thread_change_hub()))
        set_thread_change_hub(std::make_shared<ModelChangeHub>());
}

std::unique_ptr<worker::UndoHistory> model_undo_history(zub_model::UndoStack stack) { return std::make_unique<ModelUndoHistory>(std::move(stack)); }

zub_model::UndoStack ModelContainer::undo(std::size_t limit)
{
    ModelUndoTarget target(zub_model::UndoStack::create(limit));
    auto tables = m_inner->tables.borrow("the tables registry");
    for (const auto& [store, hooks] : *tables)
        hooks.watch_undo(target);
    return target.stack;
}

} // namespace zub_persistence
