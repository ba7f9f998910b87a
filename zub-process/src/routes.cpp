#include <zub_process/routes.hpp>

#include <atomic>
#include <mutex>

namespace zub_process::routes {

namespace {

struct Pending {
    std::mutex mutex;
    std::optional<std::string> route;
};

Pending& pending()
{
    static auto* p = new Pending; // leaked: requests may come from any thread until exit
    return *p;
}

std::atomic<Notifier> g_notifier { nullptr };

} // namespace

void request(std::string_view route)
{
    if (route.empty())
        return;
    {
        auto& p = pending();
        std::lock_guard lock(p.mutex);
        p.route = std::string(route);
    }
    if (Notifier notify = g_notifier.load(std::memory_order_acquire))
        notify();
}

std::optional<std::string> take()
{
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    auto out = std::move(p.route);
    p.route.reset();
    return out;
}

std::optional<std::string> requested()
{
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    return p.route;
}

bool set_notifier(Notifier notifier)
{
    Notifier expected = nullptr;
    return g_notifier.compare_exchange_strong(expected, notifier, std::memory_order_acq_rel);
}

} // namespace zub_process::routes
