#pragma once

// The content blocker of the process: a cheap shared handle to one state
// holding the settings, the download state of every list, one compiled
// engine per level in use, the statistics of blocked loads and the change
// listeners. Every operation may be called from any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_part_http/client.hpp>

#include <velto_adblock/catalog.hpp>
#include <velto_adblock/compile.hpp>
#include <velto_adblock/records.hpp>
#include <velto_adblock/update.hpp>

namespace velto_adblock {

struct BlockedCounts {
    std::uint64_t total = 0;
    std::array<std::uint64_t, PURPOSE_COUNT> by_purpose {};

    bool operator==(const BlockedCounts&) const = default;
};

struct ListInfo {
    Source source;
    std::optional<ListState> state;
    bool downloaded = false;
};

struct Status {
    enum class Kind : std::uint8_t { Off, WaitingForLists, Loading, Ready, Failed };
    Kind kind = Kind::Off;
    std::size_t lists = 0;            // Ready
    std::vector<SourceId> missing;    // Ready
    std::string error;                // Failed

    bool operator==(const Status&) const = default;
};

using OutcomeList = std::vector<std::pair<SourceId, UpdateOutcome>>;

struct UpdateReport {
    OutcomeList results;
    bool recompiled = false;
    bool already_running = false;
};

struct StageReport {
    OutcomeList results;
    std::vector<SourceId> missing;
    std::optional<std::string> error;
};

struct CheckedList {
    Source source;
    RuleCounts rules;
};

// Most class names and ids taken from one element-hiding message.
inline constexpr std::size_t MESSAGE_NAMES_LIMIT = 2000;
// Longest element-hiding message read at all; the page script never sends
// more than a few kilobytes.
inline constexpr std::size_t MESSAGE_BYTES_LIMIT = 256 * 1024;

struct Inner;

class AdBlock {
public:
    struct Builder {
        Settings settings;
        std::optional<std::filesystem::path> dir;
        std::shared_ptr<const Clock> clock;
        std::optional<zub_part_http::Client> client;
        std::uint64_t max_download = 16777216;
        std::size_t rules_per_list = 150000;
        // Whole-exchange limit of one list download; the idle limit is 60 s.
        std::chrono::milliseconds download_deadline { 300'000 };

        Builder& with_settings(Settings s)
        {
            settings = std::move(s);
            return *this;
        }
        Builder& with_clock(std::shared_ptr<const Clock> c)
        {
            clock = std::move(c);
            return *this;
        }
        // The download pass follows redirects itself, checking every hop,
        // so a client given here should follow none (`Redirects::never`).
        Builder& with_client(zub_part_http::Client c)
        {
            client = std::move(c);
            return *this;
        }
        Builder& with_dir(std::filesystem::path d)
        {
            dir = std::move(d);
            return *this;
        }
        zub_base::Result<AdBlock, Error> build();
    };

    static Builder builder() { return {}; }

    Settings settings() const;
    void set_settings(Settings settings);
    Level level() const;
    void set_level(Level level);
    Level level_for(std::string_view host) const;
    void set_site_level(std::string_view host, std::optional<Level> level);
    void on_change(std::function<void()> listener);
    void start();
    void stop();

    Status status() const;
    std::vector<ListInfo> lists() const;
    std::optional<std::chrono::system_clock::time_point> next_update() const;
    std::shared_ptr<const Compiled> compiled_for(std::string_view host) const;
    BlockedCounts blocked(std::string_view host) const;
    BlockedCounts blocked_total() const;
    std::vector<std::pair<std::string, BlockedCounts>> blocked_by_host() const;
    void reset_stats(std::optional<std::string_view> host = std::nullopt);

    Decision decide(const RequestInfo& request) const;
    CosmeticResources cosmetic(std::string_view page_url) const;
    std::vector<std::string> generic_selectors(std::string_view page_url, std::span<const std::string> classes,
                                               std::span<const std::string> ids,
                                               std::span<const std::string> exceptions) const;
    std::optional<std::string> handle_script_message(std::string_view text) const;

    zub_async::Task<zub_base::Result<void, Error>> prepare() const;
    zub_async::Task<zub_base::Result<void, Error>> compile_level(Settings settings, Level level) const;
    zub_async::Task<zub_base::Result<ContentRules, Error>> content_rules_for(Settings settings, Level level) const;
    zub_async::Task<UpdateReport> update(bool force) const;
    zub_async::Task<StageReport> stage(Settings settings) const;
    zub_async::Task<zub_base::Result<CheckedList, std::string>> check_list(std::string address) const;

    // What the web-process decision module needs: the level of every site,
    // and the engine cache file and policies of every compiled level; in
    // fixture mode, the base under which web views load the sample sites.
    std::string decider_config(std::optional<std::string> fixture_base = std::nullopt) const;
    // Every file the decision module will read.
    std::vector<std::filesystem::path> decider_files() const;

    const std::filesystem::path& dir() const;
    const std::shared_ptr<Inner>& inner() const { return m_inner; }

private:
    explicit AdBlock(std::shared_ptr<Inner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<Inner> m_inner;
};

// Every list the settings activate, in level order, each once.
std::vector<Source> sources_of(const Settings& settings);

// The page script of the element-hiding channel "zubAdblock".
std::string_view element_hiding_script();
inline constexpr std::string_view ELEMENT_HIDING_CHANNEL = "zubAdblock";

} // namespace velto_adblock
