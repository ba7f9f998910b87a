#include <zubapp/clock.hpp>

#include <chrono>
#include <ctime>

namespace zubapp::clock {

std::int64_t now_ms()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0)
        return 0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<std::int64_t>(secs.count()) * 1000 + static_cast<std::int64_t>(nanos.count()) / 1'000'000;
}

std::int64_t utc_offset_secs()
{
    std::time_t now = static_cast<std::time_t>(now_ms() / 1000);
    std::tm local {};
    if (!::localtime_r(&now, &local))
        return 0;
    return static_cast<std::int64_t>(local.tm_gmtoff);
}

} // namespace zubapp::clock
