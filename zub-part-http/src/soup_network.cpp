#include "soup_network.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <pthread.h>

namespace zub_part_http {

namespace {

// GIO's monitor tells its changes in the main context it was made in, so
// it is made on a thread of its own whose context always runs.
class SystemNetwork final : public Network, public std::enable_shared_from_this<SystemNetwork> {
public:
    SystemNetwork()
    {
        std::mutex ready_mutex;
        std::condition_variable ready;
        bool started = false;
        std::thread([this, &ready_mutex, &ready, &started] {
            pthread_setname_np(pthread_self(), "zub-http-network");
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            m_monitor = g_network_monitor_get_default();
            g_signal_connect(m_monitor, "network-changed", G_CALLBACK(on_changed), this);
            {
                // Told under the lock: the waiter returns, and its condition variable
                // goes with its frame, as soon as it may take the lock again.
                std::lock_guard lock(ready_mutex);
                started = true;
                ready.notify_all();
            }
            // For the life of the process, as the monitor itself.
            for (;;)
                g_main_context_iteration(context, TRUE);
        }).detach();
        std::unique_lock lock(ready_mutex);
        ready.wait(lock, [&] { return started; });
    }

    bool reachable() const override { return g_network_monitor_get_network_available(m_monitor); }

    std::shared_ptr<void> watch(zub_base::SharedFunction<void()> changed) override
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t id = ++m_last;
        m_watchers.emplace(id, std::move(changed));
        return std::shared_ptr<void>(nullptr, [this, id](void*) {
            std::lock_guard lock(m_mutex);
            m_watchers.erase(id);
        });
    }

private:
    static void on_changed(GNetworkMonitor*, gboolean, gpointer data)
    {
        auto* self = static_cast<SystemNetwork*>(data);
        std::vector<zub_base::SharedFunction<void()>> watchers;
        {
            std::lock_guard lock(self->m_mutex);
            for (auto& [id, changed] : self->m_watchers)
                watchers.push_back(changed);
        }
        for (auto& changed : watchers)
            changed();
    }

    GNetworkMonitor* m_monitor = nullptr;
    std::mutex m_mutex;
    std::uint64_t m_last = 0;
    std::map<std::uint64_t, zub_base::SharedFunction<void()>> m_watchers;
};

} // namespace

std::shared_ptr<Network> system_network()
{
    // Never let go: its thread and the monitor live as long as the process.
    static auto* const network = new std::shared_ptr<Network>(std::make_shared<SystemNetwork>());
    return *network;
}

} // namespace zub_part_http
