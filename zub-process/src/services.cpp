#include <zub_process/services.hpp>

#include <mutex>

namespace zub_process::services {

std::span<const Service> SERVICES() { return {}; }
std::span<const NotificationHandler> NOTIFICATION_HANDLERS() { return {}; }

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (Service service : SERVICES())
            service();
    });
}

void notification(const NotificationEvent& event)
{
    for (NotificationHandler handler : NOTIFICATION_HANDLERS())
        handler(event);
}

} // namespace zub_process::services
