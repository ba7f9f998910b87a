#include <zub_core/exit_line.hpp>

#include <mutex>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>

namespace zub_core::lifecycle {

namespace {

struct Launched {
    std::mutex mutex;
    std::optional<LaunchRecord> record;
};

Launched& launched()
{
    static auto* l = new Launched; // leaked: the exit line may be built on the at-exit thread
    return *l;
}

} // namespace

void note_launch(std::string name, std::optional<std::string> version)
{
    memory_profile::start();
    auto& l = launched();
    std::lock_guard lock(l.mutex);
    l.record = LaunchRecord { std::move(name), std::move(version), std::chrono::steady_clock::now() };
}

std::string format_exit_line(const ExitFacts& facts)
{
    std::string version = facts.version ? " v" + *facts.version : std::string();
    std::string time = "an unknown time";
    if (facts.seconds) {
        std::uint64_t s = *facts.seconds;
        time = fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    }
    std::string memory = facts.memory.ok ? memory_profile::megabytes(facts.memory.bytes) + " MB" : "unknown";
    return "Clean exit for " + facts.name + version + " (release) after " + time + ". Memory usage: " + memory;
}

std::string exit_line()
{
    ExitFacts facts;
    facts.name = "the app";
    {
        auto& l = launched();
        std::lock_guard lock(l.mutex);
        if (l.record) {
            if (!l.record->name.empty())
                facts.name = l.record->name;
            if (l.record->version && !l.record->version->empty())
                facts.version = l.record->version;
            auto elapsed = std::chrono::steady_clock::now() - l.record->started;
            facts.seconds = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
        }
    }
    if (!facts.version) {
        if (auto v = zub_base::env::get_unicode("ZUB_APP_VERSION"); v && !v->empty())
            facts.version = std::move(v);
    }
    facts.memory = resident_memory();
    std::string line = format_exit_line(facts);
    if (auto summary = memory_profile::finish(facts.memory.ok, facts.memory.bytes))
        line += ". " + *summary;
    return line;
}

void log_exit_line()
{
    if (!zub_base::log::level_passes(zub_base::log::Level::Info, zub_base::log::max_level()))
        return;
    zub_base::log::write(zub_base::log::Level::Info, "zub_core::lifecycle", exit_line());
}

} // namespace zub_core::lifecycle
