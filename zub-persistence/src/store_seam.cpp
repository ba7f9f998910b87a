#include <zub_persistence/store_seam.hpp>

#include <atomic>

namespace zub_persistence {

namespace {
std::atomic<KeyRegistry*> g_registry { nullptr };
thread_local std::shared_ptr<ChangeHub> t_hub;
} // namespace

void set_key_registry(KeyRegistry* registry) { g_registry.store(registry, std::memory_order_release); }
KeyRegistry* key_registry() { return g_registry.load(std::memory_order_acquire); }

std::optional<std::uint64_t> key_handle(const RowKey& key)
{
    if (auto* i = std::get_if<std::uint64_t>(&key)) {
        // Integer keys stand for themselves and so must stay below the wide bit.
        if (*i >= WIDE_KEY_BIT)
            return std::nullopt;
        return *i;
    }
    if (auto* r = key_registry())
        return r->handle(key);
    return std::nullopt;
}

std::optional<RowKey> key_of_handle(std::uint64_t handle)
{
    if (handle < WIDE_KEY_BIT)
        return RowKey(handle);
    if (auto* r = key_registry())
        return r->of_handle(handle);
    return std::nullopt;
}

void set_thread_change_hub(std::shared_ptr<ChangeHub> hub) { t_hub = std::move(hub); }
ChangeHub* thread_change_hub() { return t_hub.get(); }
std::shared_ptr<ChangeHub> thread_change_hub_shared() { return t_hub; }

} // namespace zub_persistence
