#pragma once

// Compiled filter engines, one per list of a level, cached on disk per level
// and set of list contents; and the export of a level as WebKit content-rule
// lists.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/files.hpp>
#include <zub_base/result.hpp>

#include <velto_filters/engine.hpp>

#include <velto_adblock/catalog.hpp>
#include <velto_adblock/records.hpp>

namespace velto_adblock {

struct Input {
    std::filesystem::path path;
    std::string content_hash;
    SourceId id;
    ListFormat format = ListFormat::Adblock;
    Purpose purpose = Purpose::Ads;
};

struct SourceEngine {
    SourceId id;
    velto_filters::Engine engine;
    Purpose purpose = Purpose::Ads;
};

struct EngineDecision {
    Decision decision;
    std::optional<Purpose> purpose;
};

struct Compiled {
    std::vector<SourceEngine> engines;
    std::vector<SourceId> missing;
    std::uint64_t hash = 0;
    bool document_blocking = false;
    bool same_site_blocking = false;
    // The cache file the engines were loaded from or saved to.
    std::filesystem::path cache_file;
    // The file's bytes when every write of it failed: web processes are
    // handed them with their configuration instead.
    std::shared_ptr<const std::string> unwritten;
    // Written for readers but not yet on the disk: flush_engine_file is due.
    bool unflushed = false;

    EngineDecision decide(const RequestInfo& request) const;
    CosmeticResources cosmetic(std::string_view page_url) const;
    std::vector<std::string> generic_selectors(std::span<const std::string> classes, std::span<const std::string> ids,
                                               std::span<const std::string> exceptions) const;
    EngineDecision blocked_by(std::size_t index) const;
};

inline constexpr char ENGINE_MAGIC[8] = { 'Z', 'U', 'B', 'A', 'D', 'B', 'K', '\x01' };

std::uint64_t inputs_hash(const Level& level, std::span<const Input> inputs);
std::string engine_file_name(const Level& level, std::uint64_t inputs_hash);

struct ReadInputs {
    std::vector<std::pair<Input, std::string>> texts;
    std::vector<SourceId> unreadable;
    // The generichide exceptions of all the texts, in order, a line each.
    std::string generichide;
};
ReadInputs read_inputs(std::span<const Input> inputs);
// The list text without scriptlet and other page-script lines.
std::string clean_list(std::string_view bytes);

bool is_generichide_exception(std::string_view line);
void remove_stale(const std::filesystem::path& dir, std::string_view prefix, const std::filesystem::path& keep);

// The engines of one record each, in order, as an engine cache file holds
// them; none for a file that does not answer exactly these identifiers and
// purposes.
std::optional<std::vector<SourceEngine>> parse_engine_file(std::string_view bytes,
                                                           std::span<const std::pair<SourceId, Purpose>> expected);
// Any well-formed engine cache file, whatever it holds.
std::optional<std::vector<SourceEngine>> parse_engine_file(std::string_view bytes);
std::string serialize_engine_file(std::span<const SourceEngine> engines);

// Blocks for the whole build; one build or load runs at a time in the process.
// A built engine's file is whole for web processes before this answers; with
// Sync::Later it reaches the disk once flush_engine_file has run, so that the
// engine is put to use without waiting for a busy disk.
zub_base::Result<std::shared_ptr<const Compiled>, Error>
load_or_build(const std::filesystem::path& dir, const Level& level, std::span<const Input> inputs,
              std::vector<SourceId> missing, zub_base::Sync sync = zub_base::Sync::Now);

// The disk's copy of an engine file written with Sync::Later. Failing costs
// nothing now: readers have the file, and one lost in a crash is built again.
zub_base::Result<void, zub_base::IoError> flush_engine_file(const Compiled& compiled);

// The decision over a level's engines; shared with the web-process decision module.
EngineDecision decide_with(std::span<const SourceEngine> engines, DocumentBlocking documents,
                           SameSiteBlocking same_site, const RequestInfo& request);

// --- content-rule export ---

struct ContentRuleList {
    std::string identifier;
    std::string path;
    std::uint64_t rules = 0;

    bool operator==(const ContentRuleList&) const = default;
    // The whole rules file.
    zub_base::Result<std::string, std::string> read_json() const;
};

struct ContentRules {
    std::string version;
    std::vector<ContentRuleList> lists;

    bool operator==(const ContentRules&) const = default;
    std::string to_json() const;
    static std::optional<ContentRules> from_json(std::string_view text);
};

inline constexpr std::uint32_t EXPORT_FORMAT = 2;

std::uint64_t export_hash(std::uint64_t inputs_hash, std::uint64_t limit);

zub_base::Result<ContentRules, Error> content_rules(const std::filesystem::path& dir, const Level& level,
                                                    std::span<const Input> inputs, std::size_t limit);

} // namespace velto_adblock
