#pragma once

// The blocker's shared state and the helpers its modules share.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_async/timer.hpp>
#include <zub_part_http/client.hpp>

#include <velto_adblock/adblock.hpp>

namespace velto_adblock {

struct Inner : std::enable_shared_from_this<Inner> {
    explicit Inner(zub_part_http::Client c) : client(std::move(c)) {}

    std::filesystem::path dir;
    zub_part_http::Client client;
    std::shared_ptr<const Clock> clock;
    std::uint64_t max_download = 16777216;
    std::size_t rules_per_list = 150000;
    std::chrono::milliseconds download_deadline { 300'000 };
    // Hosts with their ports ("127.0.0.1:8443") that a test's loopback server stands in for as
    // public ones, so that what their redirects may reach can be shown.
    std::set<std::string> public_stand_ins;

    mutable std::shared_mutex settings_lock;
    Settings settings;
    mutable std::mutex states_lock;
    ListStates states;
    // Held while "state.json" is written, so that a later snapshot is never
    // overwritten by an earlier one.
    std::mutex state_file_lock;
    mutable std::shared_mutex compiled_lock;
    std::map<Level, std::shared_ptr<const Compiled>> compiled;
    std::mutex kept_lock;
    std::vector<Level> kept_levels;
    mutable std::mutex error_lock;
    std::optional<std::string> last_error;
    std::atomic<std::size_t> compiling { 0 };
    std::mutex timer_lock;
    std::optional<zub_async::TimerId> timer;
    std::mutex listeners_lock;
    std::vector<std::shared_ptr<std::function<void()>>> listeners;
    mutable std::mutex blocked_lock;
    std::unordered_map<std::string, BlockedCounts> blocked;
    std::atomic<bool> updating { false };
    // The running pass was not forced, and an update of every list was asked for meanwhile.
    std::atomic<bool> forced_pass_running { false };
    std::atomic<bool> force_after { false };
    std::atomic<bool> started { false };

    Settings settings_copy() const
    {
        std::shared_lock lock(settings_lock);
        return settings;
    }
    std::uint64_t now() const { return unix(clock->now()); }
    void notify();
    std::vector<Source> active_sources() const { return sources_of(settings_copy()); }
    std::pair<std::vector<Input>, std::vector<SourceId>> inputs_in(const Settings& s, const Level& level) const;
    std::optional<std::uint64_t> next_update() const;
    std::vector<std::uint64_t> engine_hashes() const;
};

// Runs a task to its end with nobody waiting, on whichever thread wakes it.
void spawn_detached(zub_async::Task<void> task);
// One run of the background cycle.
void cycle(std::shared_ptr<Inner> inner);

zub_async::Task<zub_base::Result<void, Error>> prepare_levels(std::shared_ptr<Inner> inner);
zub_async::Task<zub_base::Result<void, Error>> compile_level(std::shared_ptr<Inner> inner, Settings settings, Level level);
zub_async::Task<zub_base::Result<ContentRules, Error>> content_rules_for(std::shared_ptr<Inner> inner, Settings settings,
                                                                        Level level);

struct FetchResults {
    OutcomeList results;
    bool changed = false;
};
zub_async::Task<FetchResults> fetch_sources(std::shared_ptr<Inner> inner, std::vector<Source> sources, bool force);
zub_async::Task<UpdateReport> update_pass(std::shared_ptr<Inner> inner, bool force);
zub_async::Task<StageReport> stage(std::shared_ptr<Inner> inner, Settings settings);
zub_async::Task<zub_base::Result<CheckedList, std::string>> check_list(std::shared_ptr<Inner> inner, std::string address);

} // namespace velto_adblock
