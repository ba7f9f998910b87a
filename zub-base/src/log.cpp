#include <zub_base/log.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace zub_base::log {

namespace {

std::atomic<Logger*> g_logger { nullptr };

struct Observers {
    std::mutex mutex;
    std::vector<Observer*> list;
};

// Leaked: threads may still log while static objects are destroyed at exit.
Observers& observers()
{
    static auto* instance = new Observers;
    return *instance;
}

} // namespace

bool set_logger(Logger* logger)
{
    Logger* expected = nullptr;
    return g_logger.compare_exchange_strong(expected, logger, std::memory_order_acq_rel);
}

Logger* logger() { return g_logger.load(std::memory_order_acquire); }

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "?";
}

std::string_view filter_name(LevelFilter filter)
{
    if (filter == LevelFilter::Off)
        return "OFF";
    return level_name(static_cast<Level>(filter));
}

void detail::dispatch(Level level, std::string_view target, std::string_view message)
{
    Record record { level, target, message };
    if (level_passes(level, log::max_level())) {
        if (Logger* installed = logger())
            installed->log(record);
    }
    if (detail::observed.load(std::memory_order_relaxed)) {
        auto& o = observers();
        std::lock_guard lock(o.mutex);
        for (Observer* observer : o.list)
            observer->m_callback(record);
    }
}

Observer::Observer(Callback callback)
    : m_callback(std::move(callback))
{
    auto& o = observers();
    std::lock_guard lock(o.mutex);
    o.list.push_back(this);
    detail::observed.store(true, std::memory_order_relaxed);
}

Observer::~Observer()
{
    auto& o = observers();
    std::lock_guard lock(o.mutex);
    o.list.erase(std::remove(o.list.begin(), o.list.end(), this), o.list.end());
    detail::observed.store(!o.list.empty(), std::memory_order_relaxed);
}

} // namespace zub_base::log
