#include <zub_core/memory_profile.hpp>

#include <charconv>
#include <chrono>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>

namespace zub_core {

std::optional<std::uint64_t> footprint_from_proc_status(std::string_view status)
{
    auto field_kb = [&](std::string_view name) -> std::optional<std::uint64_t> {
        std::size_t at = 0;
        while ((at = status.find(name, at)) != std::string_view::npos) {
            if ((at == 0 || status[at - 1] == '\n') && at + name.size() < status.size() && status[at + name.size()] == ':')
                break;
            at += name.size();
        }
        if (at == std::string_view::npos)
            return std::nullopt;
        std::size_t p = at + name.size() + 1;
        while (p < status.size() && (status[p] == ' ' || status[p] == '\t'))
            ++p;
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(status.data() + p, status.data() + status.size(), value);
        if (ec != std::errc {})
            return std::nullopt;
        return value * 1024;
    };
    auto anon = field_kb("RssAnon");
    auto shmem = field_kb("RssShmem");
    auto swap = field_kb("VmSwap");
    auto rss = field_kb("VmRSS");
    if (!anon && !shmem && !swap && !rss)
        return std::nullopt;
    std::uint64_t footprint = anon.value_or(0) + shmem.value_or(0) + swap.value_or(0);
    if (footprint == 0)
        footprint = rss.value_or(0);
    return footprint;
}

namespace {

MemoryFigure read_proc_figure()
{
    auto text = zub_base::read_file("/proc/self/status");
    if (text.is_error() || !text.value())
        return {};
    auto bytes = footprint_from_proc_status(*text.value());
    if (!bytes)
        return {};
    return { true, *bytes };
}

std::atomic<memory_profile::detail::FigureSource> g_source { &read_proc_figure };

MemoryFigure take_figure() { return g_source.load()(); }

struct Profile {
    std::optional<std::uint64_t> minimum;
    std::optional<std::uint64_t> maximum;
    MemoryFigure last;
    __extension__ unsigned __int128 sum = 0;
    std::uint64_t samples = 0;
    bool finished = false;

    void add(MemoryFigure figure)
    {
        last = figure;
        if (!figure.ok)
            return;
        sum += figure.bytes;
        ++samples;
        minimum = minimum ? std::min(*minimum, figure.bytes) : figure.bytes;
        maximum = maximum ? std::max(*maximum, figure.bytes) : figure.bytes;
    }
};

struct ProfileSlot {
    std::mutex mutex;
    std::optional<Profile> profile;
};

// Leaked: the detached sampler may still wake after static destruction began.
ProfileSlot& slot()
{
    static auto* s = new ProfileSlot;
    return *s;
}

void sampler_loop()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        auto& s = slot();
        std::lock_guard lock(s.mutex);
        if (!s.profile || s.profile->finished)
            return;
        s.profile->add(take_figure());
    }
}

} // namespace

MemoryFigure lifecycle::resident_memory() { return take_figure(); }

std::string memory_profile::megabytes(std::uint64_t bytes)
{
    return fmt::format("{:.2f}", static_cast<double>(bytes) / 1'000'000.0);
}

void memory_profile::start()
{
    auto flag = zub_base::env::get("ZUB_MEMORY_PROFILE");
    if (!flag || *flag != "1")
        return;
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.profile)
        return;
    Profile profile;
    profile.add(take_figure());
    s.profile = profile;
    try {
        std::thread(sampler_loop).detach();
    } catch (const std::system_error& e) {
        // Without a sampler the profile still has its first and final figures.
        ZUB_WARN("zub_core::memory_profile", "could not start the memory sampler: {}", e.what());
    }
}

std::optional<std::string> memory_profile::finish(bool ok, std::uint64_t bytes)
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.profile)
        return std::nullopt;
    Profile& p = *s.profile;
    if (!p.finished) {
        p.add({ ok, bytes });
        p.finished = true;
    }
    auto mb = [](std::optional<std::uint64_t> v) { return v ? megabytes(*v) : std::string("unknown"); };
    std::string average = p.samples == 0
        ? std::string("unknown")
        : fmt::format("{:.2f}", static_cast<double>(p.sum) / static_cast<double>(p.samples) / 1'000'000.0);
    std::optional<std::uint64_t> end = p.last.ok ? std::optional<std::uint64_t>(p.last.bytes) : std::nullopt;
    return "Memory profile: min " + mb(p.minimum) + " MB, max " + mb(p.maximum) + " MB, avg " + average
        + " MB, end " + mb(end) + " MB (" + std::to_string(p.samples) + " samples; 1s interval)";
}

void memory_profile::detail::set_figure_source(FigureSource source) { g_source.store(source ? source : &read_proc_figure); }

void memory_profile::detail::reset_for_tests()
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.profile.reset();
}

} // namespace zub_core
