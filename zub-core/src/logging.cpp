#include <zub_core/logging.hpp>

#include <cstdio>
#include <mutex>
#include <string>

#include <strings.h>
#include <unistd.h>

#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>

namespace zub_core {

using zub_base::log::Level;
using zub_base::log::LevelFilter;

std::atomic<bool> LOG_LEVEL_SET { false };

namespace {

std::atomic<LogSink> g_sink { nullptr };

std::mutex& stderr_lock()
{
    static auto* m = new std::mutex; // leaked: threads may log during exit
    return *m;
}

std::string_view colour_of(Level level)
{
    switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[36m";
    }
    return "";
}

constexpr std::string_view RESET = "\x1b[0m";

std::optional<LevelFilter> parse_filter(std::string_view text)
{
    static constexpr LevelFilter filters[] = { LevelFilter::Off, LevelFilter::Error, LevelFilter::Warn,
                                               LevelFilter::Info, LevelFilter::Debug, LevelFilter::Trace };
    for (LevelFilter f : filters) {
        std::string_view name = zub_base::log::filter_name(f);
        if (name.size() == text.size() && ::strncasecmp(name.data(), text.data(), name.size()) == 0)
            return f;
    }
    return std::nullopt;
}

void write_stderr(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n <= 0)
            return; // write errors lose the line
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

bool stderr_takes_colour()
{
    if (auto force = zub_base::env::get("CLICOLOR_FORCE"); force && !force->empty() && *force != "0")
        return true;
    if (zub_base::env::get("NO_COLOR").has_value())
        return false;
    if (auto term = zub_base::env::get("TERM"); term && *term == "dumb")
        return false;
    return ::isatty(STDERR_FILENO) == 1;
}

std::string format_log_line(Level level, std::string_view target, std::string_view message)
{
    std::string line(zub_base::log::level_name(level));
    line.resize(std::max<std::size_t>(line.size(), 5), ' ');
    line += ' ';
    line += target;
    line += ": ";
    line += message;
    return line;
}

bool ZubLogger::enabled(const zub_base::log::Metadata& metadata) const
{
    return zub_base::log::level_passes(metadata.level, zub_base::log::max_level());
}

void ZubLogger::log(const zub_base::log::Record& record)
{
    if (!enabled(record.metadata()))
        return;
    std::string line = format_log_line(record.level, record.target, record.message);
    if (LogSink sink = g_sink.load(std::memory_order_acquire)) {
        sink(record.level, line);
        return;
    }
    // The padded level name is coloured; when the first five bytes end inside a
    // character the whole line goes in the coloured part.
    std::size_t split = zub_base::utf8::is_char_boundary(line, 5) ? 5 : line.size();
    std::string out;
    out.reserve(line.size() + 16);
    if (stderr_takes_colour()) {
        out += colour_of(record.level);
        out.append(line, 0, split);
        out += RESET;
    } else {
        out.append(line, 0, split);
    }
    out.append(line, split);
    out += '\n';
    std::lock_guard lock(stderr_lock());
    write_stderr(out);
}

void set_log_level(LevelFilter level)
{
    zub_base::log::set_max_level(level);
    LOG_LEVEL_SET.store(true, std::memory_order_release);
}

bool set_log_sink(LogSink sink)
{
    LogSink expected = nullptr;
    return g_sink.compare_exchange_strong(expected, sink, std::memory_order_acq_rel);
}

void init_logging()
{
    std::optional<LevelFilter> chosen;
    if (auto value = zub_base::env::get_unicode("ZUB_LOG"))
        chosen = parse_filter(*value);
    if (chosen) {
        set_log_level(*chosen);
    } else if (!LOG_LEVEL_SET.load(std::memory_order_acquire)) {
        set_log_level(LevelFilter::Info);
    }
    static auto* logger = new ZubLogger; // leaked: the facade keeps it for the whole process
    zub_base::log::set_logger(logger);
}

} // namespace zub_core
