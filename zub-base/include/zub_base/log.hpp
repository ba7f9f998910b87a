#pragma once

// The process-wide logging facade: records with a level, a target and a
// message, one global maximum level and one installed logger. Every package
// logs through it; the application installs the logger that writes lines.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include <zub_base/unique_function.hpp>

namespace zub_base::log {

// Most severe first; a record passes when its number is at most the maximum.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Metadata {
    Level level;
    std::string_view target;
};

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
    Metadata metadata() const { return { level, target }; }
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(const Metadata& metadata) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the logger once; the first one stays. Answers whether this call installed it.
// The logger must outlive every thread that logs (install a leaked or static one).
bool set_logger(Logger* logger);
Logger* logger();

namespace detail {
inline std::atomic<std::uint8_t> max_level { 0 };
inline std::atomic<bool> observed { false };
void dispatch(Level level, std::string_view target, std::string_view message);
} // namespace detail

inline void set_max_level(LevelFilter filter) { detail::max_level.store(static_cast<std::uint8_t>(filter), std::memory_order_relaxed); }
inline LevelFilter max_level() { return static_cast<LevelFilter>(detail::max_level.load(std::memory_order_relaxed)); }
inline bool level_passes(Level level, LevelFilter filter) { return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter); }

// True when a record at this level would reach the logger or an observer.
inline bool enabled(Level level)
{
    return level_passes(level, max_level()) || detail::observed.load(std::memory_order_relaxed);
}

// The upper-case name: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);
std::string_view filter_name(LevelFilter filter);

inline void write(Level level, std::string_view target, std::string_view message)
{
    if (enabled(level))
        detail::dispatch(level, target, message);
}

// Sees every record, whatever the maximum level, while it lives; for tests
// that check what a package logs. Observers may be nested and used on any thread.
class Observer {
public:
    using Callback = UniqueFunction<void(const Record&)>;
    explicit Observer(Callback callback);
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

private:
    Callback m_callback;
    friend void detail::dispatch(Level, std::string_view, std::string_view);
};

} // namespace zub_base::log

#define ZUB_LOG_AT(level, target, ...)                                                    \
    do {                                                                                  \
        if (::zub_base::log::enabled(level))                                              \
            ::zub_base::log::detail::dispatch(level, target, ::fmt::format(__VA_ARGS__)); \
    } while (0)

#define ZUB_ERROR(target, ...) ZUB_LOG_AT(::zub_base::log::Level::Error, target, __VA_ARGS__)
#define ZUB_WARN(target, ...) ZUB_LOG_AT(::zub_base::log::Level::Warn, target, __VA_ARGS__)
#define ZUB_INFO(target, ...) ZUB_LOG_AT(::zub_base::log::Level::Info, target, __VA_ARGS__)
#define ZUB_DEBUG(target, ...) ZUB_LOG_AT(::zub_base::log::Level::Debug, target, __VA_ARGS__)
#define ZUB_TRACE(target, ...) ZUB_LOG_AT(::zub_base::log::Level::Trace, target, __VA_ARGS__)
