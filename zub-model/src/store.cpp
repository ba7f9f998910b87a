#include <zub_model/store.hpp>

#include <algorithm>

#include <zub_reactive/reaction.hpp>
#include <zub_reactive/runtime.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_model {

namespace {

// A valueless signal: reading tracks it, notifying marks its readers.
struct Trigger {
    zub_reactive::Signal<std::uint8_t> cell;
    void track() const { cell.track(); }
    void notify() const
    {
        cell.update([](std::uint8_t& v) { ++v; });
    }
};

struct Entry {
    std::vector<zub_reactive::RunId> subscribers;
    Trigger trigger;
    zub_reactive::Scope scope;
};

using Triggers = std::unordered_map<Path, Entry, PathHash>;

Triggers& triggers()
{
    thread_local Triggers map;
    return map;
}

std::atomic<std::uint64_t> g_next_store { 1 };

void release(const Path& path, zub_reactive::RunId reaction)
{
    auto& map = triggers();
    auto it = map.find(path);
    if (it == map.end())
        return;
    auto& subs = it->second.subscribers;
    auto at = std::find(subs.begin(), subs.end(), reaction);
    if (at == subs.end())
        return;
    subs.erase(at);
    if (!subs.empty())
        return;
    zub_reactive::Scope scope = it->second.scope;
    map.erase(it);
    scope.dispose();
    if (!path.parent.is_root()) {
        interner::drop_hold(path.parent);
        interner::maybe_free(path.parent);
    }
}

} // namespace

void track(const Path& path)
{
    auto run = zub_reactive::active_run();
    if (!run)
        return;
    auto& map = triggers();
    auto it = map.find(path);
    if (it == map.end()) {
        zub_reactive::Scope scope = zub_reactive::Scope::root().create_child();
        Trigger trigger { scope.enter([] { return zub_reactive::Signal<std::uint8_t>::create(0); }) };
        it = map.emplace(path, Entry { {}, trigger, scope }).first;
        if (!path.parent.is_root())
            interner::add_hold(path.parent);
    }
    auto& subs = it->second.subscribers;
    if (std::find(subs.begin(), subs.end(), *run) == subs.end()) {
        subs.push_back(*run);
        zub_reactive::RunId reaction = *run;
        zub_reactive::on_run_retrack([path, reaction] { release(path, reaction); });
    }
    it->second.trigger.track();
}

void wake(const Path& path)
{
    std::vector<Trigger> woken;
    {
        auto& map = triggers();
        if (map.empty())
            return;
        for (const Path& link : path.chain())
            if (auto it = map.find(link); it != map.end())
                woken.push_back(it->second.trigger);
    }
    for (const Trigger& t : woken)
        t.notify();
}

std::size_t observed_paths() { return triggers().size(); }

bool has_trigger(const Path& path) { return triggers().count(path) != 0; }

void detail::keep_store_body(const void* body)
{
    static auto* mutex = new std::mutex;
    static auto* bodies = new std::vector<const void*>;
    std::lock_guard lock(*mutex);
    bodies->push_back(body);
}

std::uint64_t detail::next_store_key() { return g_next_store.fetch_add(1, std::memory_order_relaxed); }

void detail::announce_structural(NodeId store_node, std::uint64_t store_key, std::uint64_t handle, const char* label,
                                 Op op, SharedValue prior, SharedValue value)
{
    Path record { store_node, handle };
    Path collection { store_node, COLLECTION_KEY };
    if (previewing()) {
        wake(record);
        wake(collection);
        return;
    }
    if (recording() || sinks_active()) {
        Change change;
        change.components = { store_key, handle };
        change.label = label;
        change.op = op;
        change.prior = std::move(prior);
        change.value = std::move(value);
        change.author = current_author();
        feed_sinks(change);
        record_change(change);
        wake(record);

        Change whole;
        whole.components = { store_key, COLLECTION_KEY };
        whole.label = label;
        whole.op = op;
        whole.author = change.author;
        feed_sinks(whole);
        record_change(whole);
        wake(collection);
        return;
    }
    wake(record);
    wake(collection);
}

} // namespace zub_model
