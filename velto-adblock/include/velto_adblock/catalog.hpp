#pragma once

// The content blocker's vocabulary: list identifiers and descriptions, the
// protection levels and the lists that make them up, per-site levels and the
// settings the blocker runs under. Plain data and pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

namespace velto_adblock {

std::uint64_t fnv1a(std::string_view bytes);
// Continues an FNV-1a state with more bytes.
std::uint64_t fnv1a_more(std::uint64_t state, std::string_view bytes);
inline constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

// Lower-case hexadecimal, zero-padded to `digits`.
std::string hex(std::uint64_t value, int digits = 16);

// Trimmed, final dots removed, ASCII lower-cased, one leading "www." dropped.
std::string normalize_host(std::string_view host);

class SourceId {
public:
    SourceId() = default;
    explicit SourceId(std::string text) : m_text(std::move(text)) {}
    // "custom-" and the FNV-1a hash of the trimmed address.
    static SourceId custom(std::string_view address);

    const std::string& text() const { return m_text; }
    // ASCII letters, digits and "-" kept, everything else "_".
    std::string file_stem() const;

    auto operator<=>(const SourceId&) const = default;
    bool operator==(const SourceId&) const = default;

private:
    std::string m_text;
};

enum class Purpose : std::uint8_t { Privacy, Ads, Cookies, Annoyances, Social, Regional, Security };
inline constexpr int PURPOSE_COUNT = 7;
std::string_view json_name(Purpose purpose);
std::optional<Purpose> purpose_from_json(std::string_view name);

enum class ListFormat : std::uint8_t { Adblock, Hosts };
std::string_view json_name(ListFormat format);
std::optional<ListFormat> list_format_from_json(std::string_view name);

struct Source {
    SourceId id;
    std::string title;
    Purpose purpose = Purpose::Ads;
    ListFormat format = ListFormat::Adblock;
    std::vector<std::string> urls;
    std::optional<std::string> homepage;
    std::optional<std::string> license;
    std::vector<std::string> languages;

    // A list the user added by address: the trimmed address is its title and
    // only download address.
    static Source custom(std::string_view address);
    Source with_title(std::string title) const;

    bool operator==(const Source&) const = default;

    // Keys in the order "id", "title", "purpose", "format", "urls", "homepage", "license", "languages".
    std::string to_json() const;
    static zub_base::Result<Source, std::string> from_json(std::string_view text);
};

// Whether a custom level blocks the pages of listed sites themselves, and a site's own requests.
enum class DocumentBlocking : std::uint8_t { Off, On };
enum class SameSiteBlocking : std::uint8_t { Off, On };

class Level {
public:
    enum class Kind : std::uint8_t { Off, Light, Strong, Aggressive, Custom };

    Level() = default;
    static Level off() { return Level(Kind::Off); }
    static Level light() { return Level(Kind::Light); }
    static Level strong() { return Level(Kind::Strong); }
    static Level aggressive() { return Level(Kind::Aggressive); }
    static Level custom(std::vector<SourceId> sources, DocumentBlocking documents, SameSiteBlocking same_site);

    Kind kind() const { return m_kind; }
    bool is_off() const { return m_kind == Kind::Off; }
    // A custom level's own; empty for the others.
    const std::vector<SourceId>& custom_sources() const { return m_sources; }
    bool custom_document_blocking() const { return m_document_blocking; }
    bool custom_same_site_blocking() const { return m_same_site_blocking; }
    // Whether top-level documents and same-site requests may be blocked.
    bool document_blocking() const;
    bool same_site_blocking() const;

    std::vector<SourceId> sources() const;
    // "off", "light", "strong", "aggressive" or "custom-" and eight hex digits.
    std::string cache_key() const;
    // "off", "light", "strong", "aggressive", "custom".
    std::string_view name() const;

    bool operator==(const Level&) const = default;
    auto operator<=>(const Level&) const = default;

    std::string to_json() const;
    static zub_base::Result<Level, std::string> from_json(std::string_view text);

private:
    explicit Level(Kind kind) : m_kind(kind) {}
    Kind m_kind = Kind::Light;
    std::vector<SourceId> m_sources;
    bool m_document_blocking = false;
    bool m_same_site_blocking = false;
};

// The fixed levels, in the order the menus offer them.
std::span<const Level> preset_levels();
// The fixed level a name stands for ("off", "light", "strong", "aggressive"); none for any other name.
std::optional<Level> preset_level(std::string_view name);

class SiteLevels {
public:
    // The level of the host or of its nearest parent domain.
    std::optional<Level> get(std::string_view host) const;
    // No level removes the entry; an empty normalised host changes nothing.
    void set(std::string_view host, std::optional<Level> level);
    const std::map<std::string, Level>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

    bool operator==(const SiteLevels&) const = default;

    std::string to_json() const;
    static zub_base::Result<SiteLevels, std::string> from_json(std::string_view text);

private:
    std::map<std::string, Level> m_entries;
};

struct Settings {
    Level level = Level::light();
    SiteLevels sites;
    std::vector<Source> custom;
    std::vector<SourceId> extra;

    bool operator==(const Settings&) const = default;

    std::vector<SourceId> sources_for(const Level& level) const;
    std::vector<Level> active_levels() const;
    std::optional<Source> source(const SourceId& id) const;
    Level level_for(std::string_view host) const;
};

// The sixteen built-in lists in their fixed order.
std::span<const Source> catalog();
const Source* builtin_source(const SourceId& id);
std::vector<Source> regional_sources(std::string_view locale);

} // namespace velto_adblock
