#pragma once

// The blocker's error type and the records of one request decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velto_adblock/catalog.hpp>

#include <zub_piece_webview/resource_kind.hpp>

namespace velto_adblock {

class Error {
public:
    enum class Kind : std::uint8_t { NoCacheDir, CacheFile, Compiler, JobNotRun };

    static Error no_cache_dir() { return Error(Kind::NoCacheDir, {}); }
    static Error cache_file(std::string message) { return Error(Kind::CacheFile, std::move(message)); }
    static Error compiler(std::string message) { return Error(Kind::Compiler, std::move(message)); }
    static Error job_not_run() { return Error(Kind::JobNotRun, {}); }

    Kind kind() const { return m_kind; }
    const std::string& message() const { return m_message; }
    // "no cache directory is available", "cache file error: …", "filter compiler error: …",
    // "the background job did not run".
    std::string text() const;

    bool operator==(const Error&) const = default;

private:
    Error(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    std::string m_message;
};

// What a load fetches: the kind the web view reports.
using zub_piece_webview::content::ResourceKind;

// The request type text the filter engine takes ("xmlhttprequest" for Xhr and Fetch).
std::string_view engine_type(ResourceKind kind);
// The kind guessed from the address's file extension.
ResourceKind kind_from_url(std::string_view url);

// The kind as the blocker takes it: "unknown" is no kind, so the address decides.
std::optional<ResourceKind> blocker_kind(ResourceKind kind);

// The host part of an address as written (not lower-cased, may be empty).
std::string_view url_host(std::string_view url);

struct RequestInfo {
    std::string_view url;
    std::string_view page_url;
    std::optional<ResourceKind> kind;
    bool main_frame = false;

    ResourceKind resolved_kind() const;
    std::string_view page_host() const;
};

struct Decision {
    bool blocked = false;
    std::optional<SourceId> list;

    bool operator==(const Decision&) const = default;
};

struct CosmeticResources {
    std::vector<std::string> hide_selectors; // byte order, exceptions removed
    std::vector<std::string> exceptions;     // byte order
    bool generichide = false;
};

} // namespace velto_adblock
