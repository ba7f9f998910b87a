#pragma once

// The framework's logger behind the zub_base logging facade: level from
// ZUB_LOG, lines "LEVEL target: message" to standard error (coloured on a
// terminal) or to one installed sink.

#include <atomic>
#include <string_view>

#include <zub_base/log.hpp>

namespace zub_core {

using LogSink = void (*)(zub_base::log::Level level, std::string_view line);

// True once a level was chosen by ZUB_LOG or set_log_level.
extern std::atomic<bool> LOG_LEVEL_SET;

class ZubLogger final : public zub_base::log::Logger {
public:
    bool enabled(const zub_base::log::Metadata& metadata) const override;
    void log(const zub_base::log::Record& record) override;
    void flush() override {}
};

// Chooses the level (ZUB_LOG, else an earlier set_log_level, else info) and
// installs ZubLogger; an earlier installed logger stays.
void init_logging();

void set_log_level(zub_base::log::LevelFilter level);

// The first installed sink stays; answers whether this call installed it.
bool set_log_sink(LogSink sink);

// The line without colour or line break: the level name padded to 5, a blank,
// the target, ": " and the message.
std::string format_log_line(zub_base::log::Level level, std::string_view target, std::string_view message);

// Whether standard error takes colour escapes: a terminal, unless NO_COLOR is
// set or TERM is "dumb"; CLICOLOR_FORCE (not "0") forces colour on.
bool stderr_takes_colour();

} // namespace zub_core
