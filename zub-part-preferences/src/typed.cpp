#include <zub_part_preferences/typed.hpp>

#include <algorithm>
#include <map>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>

namespace zub_part_preferences::typed {

namespace {

struct CachedSignal {
    std::type_index type;
    std::any signal;
};

// Per-thread state. `t_destroyed` stays readable after the state's
// destructor ran at thread exit, so late callers find nothing instead of
// touching a destroyed object.
struct ThreadState {
    std::shared_ptr<Store> installed;
    std::map<std::string, CachedSignal, std::less<>> signals;
    std::optional<zub_reactive::Signal<std::vector<std::string>>> failures;
    ~ThreadState();
};

thread_local bool t_destroyed = false;
thread_local ThreadState t_state;

ThreadState::~ThreadState() { t_destroyed = true; }

ThreadState* state() { return t_destroyed ? nullptr : &t_state; }

std::shared_ptr<Store> native_store()
{
    static auto* store = new std::shared_ptr<Store>(std::make_shared<NativeStore>()); // leaked, as the file it writes
    return *store;
}

} // namespace

std::shared_ptr<Store> install_store(std::shared_ptr<Store> store)
{
    auto* s = state();
    if (!s)
        return nullptr;
    s->signals.clear();
    return std::exchange(s->installed, std::move(store));
}

std::shared_ptr<Store> current_store()
{
    auto* s = state();
    if (s && s->installed)
        return s->installed;
    return native_store();
}

zub_reactive::Signal<std::vector<std::string>> persistence_failures()
{
    auto* s = state();
    if (!s)
        return zub_reactive::Signal<std::vector<std::string>>::global({}); // only at thread exit
    if (!s->failures)
        s->failures = zub_reactive::Signal<std::vector<std::string>>::new_in(zub_reactive::Scope::root(), {});
    return *s->failures;
}

void note_persistence(std::string_view key, bool ok)
{
    auto failures = persistence_failures();
    // Whether the key is already listed as failing.
    bool listed = failures.with_untracked([&](const std::vector<std::string>& keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    });
    // A refused write is logged and its key listed once.
    if (!ok) {
        ZUB_WARN("zub_part_preferences::typed",
                 "zub-part-preferences: the store refused to write `{}`; the value will not survive a relaunch", key);
        if (!listed)
            failures.update([&](std::vector<std::string>& keys) { keys.emplace_back(key); });
        return;
    }
    // Otherwise the list stays as it is, so that dependents are not notified.
    if (listed)
        failures.update([&](std::vector<std::string>& keys) { std::erase(keys, key); });
}

void remove_checked(std::string_view key) { detail::remove_checked_in(*current_store(), key); }

namespace detail {

void remove_checked_in(Store& store, std::string_view key)
{
    (void)store.remove(key);
    note_persistence(key, !store.get(key).has_value());
}

std::any* find_cached(std::string_view key, std::type_index type)
{
    auto* s = state();
    if (!s)
        return nullptr;
    auto it = s->signals.find(key);
    if (it == s->signals.end() || it->second.type != type)
        return nullptr;
    return &it->second.signal;
}

void insert_cached(std::string_view key, std::type_index type, std::any signal)
{
    if (auto* s = state())
        s->signals.insert_or_assign(std::string(key), CachedSignal { type, std::move(signal) });
}

bool env_forces_default(const char* env)
{
    if (!env)
        return false;
    auto value = zub_base::env::get(env);
    return value && !value->empty();
}

} // namespace detail

std::optional<std::string> MemoryStore::get(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool MemoryStore::set(std::string_view key, std::string_view text)
{
    std::lock_guard guard(m_mutex);
    m_values.insert_or_assign(std::string(key), std::string(text));
    return true;
}

bool MemoryStore::remove(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
}

} // namespace zub_part_preferences::typed
