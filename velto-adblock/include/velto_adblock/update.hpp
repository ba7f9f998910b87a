#pragma once

// What the blocker knows about its downloaded lists: the per-list state, the
// state file, where each list is stored, the scan of a downloaded list, its
// header fields, and the refresh, retry and jitter rules.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/files.hpp>
#include <zub_base/result.hpp>

#include <velto_adblock/catalog.hpp>

namespace velto_adblock {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t unix(std::chrono::system_clock::time_point time);

struct RuleCounts {
    std::uint32_t network = 0;
    std::uint32_t cosmetic = 0;
    std::uint32_t unsupported = 0;

    bool operator==(const RuleCounts&) const = default;
};

struct UpdateOutcome {
    enum class Kind : std::uint8_t { Updated, NotModified, NotDue, Failed };
    Kind kind = Kind::NotDue;
    std::string error; // Failed only

    static UpdateOutcome updated() { return { Kind::Updated, {} }; }
    static UpdateOutcome not_modified() { return { Kind::NotModified, {} }; }
    static UpdateOutcome not_due() { return { Kind::NotDue, {} }; }
    static UpdateOutcome failed(std::string message) { return { Kind::Failed, std::move(message) }; }

    bool operator==(const UpdateOutcome&) const = default;
};

struct ListState {
    std::optional<std::string> url;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::uint64_t> fetched_at;
    std::optional<std::uint64_t> changed_at;
    std::optional<std::uint64_t> next_fetch;
    std::optional<std::uint64_t> refresh_secs;
    std::uint32_t failures = 0;
    std::uint64_t bytes = 0;
    std::optional<std::string> content_hash;
    RuleCounts rules;
    std::optional<UpdateOutcome> last_result;

    bool operator==(const ListState&) const = default;
};

using ListStates = std::map<SourceId, ListState>;

ListStates read_state(const std::filesystem::path& dir);
zub_base::Result<void, zub_base::IoError> write_state(const std::filesystem::path& dir, const ListStates& lists);
// The text of "state.json" for these states.
std::string state_json(const ListStates& lists);
// Lenient reading; none for text that is not a state file of version 1.
std::optional<ListStates> parse_state(std::string_view text);

// Writes through a temporary file of a unique name in the same folder, then
// renames it over `path`, creating the folder first. Two writers of one file
// never share a temporary file.
zub_base::Result<void, zub_base::IoError> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                       zub_base::Sync sync = zub_base::Sync::Now);

std::filesystem::path list_path(const std::filesystem::path& dir, const SourceId& id);

bool detect_format(std::string_view text, bool declared_hosts);
zub_base::Result<RuleCounts, std::string> scan_list(std::string_view text, bool declared_hosts);
bool is_cosmetic(std::string_view line);
std::optional<std::string> list_title(std::string_view text);
// An "Expires" duration: unsigned 64-bit seconds, as the header can give.
using ExpiresSeconds = std::chrono::duration<std::uint64_t>;
std::optional<ExpiresSeconds> parse_expires(std::string_view text);
std::chrono::seconds refresh_interval(std::optional<ExpiresSeconds> expires);
std::chrono::seconds retry_delay(std::uint32_t failures);
std::uint64_t jitter(const SourceId& id, std::uint64_t now, std::uint64_t span_secs);
void succeed(ListState& state, const SourceId& id, std::uint64_t now, std::chrono::seconds refresh, UpdateOutcome outcome);
// Records a failed attempt: the stored copy and its fields stay.
void fail(ListState& state, const SourceId& id, std::uint64_t now, std::string message);
// 16 lower-case hex digits of the FNV-1a hash of the text.
std::string content_hash(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_utf8(std::string_view bytes);

} // namespace velto_adblock
