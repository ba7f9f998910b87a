#pragma once

// Fixture mode: the browser with no network. Every web page comes from the
// sample sites compiled into the program and every HTTP request of the
// process is answered from the same table, so scripted and manual runs are
// deterministic. Switched on for the whole process by VELTO_FIXTURES=1, settled
// once by `install`; everything here is safe on any thread after that.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <velto_model/fixtures.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_piece_webview/resources.hpp>

namespace zubapp::fixtures {

inline constexpr std::string_view TARGET = "zubapp::fixtures";

// One file of the embedded table: a host, "/", and the path on that host.
struct File {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

// The embedded table, in the order of its paths.
std::span<const File> files();

// Reads VELTO_FIXTURES once; only "1" turns fixture mode on. Later calls do nothing.
void install();
bool active();
std::optional<zub_piece_webview::resources::ResourceProvider> provider();
// Between the public addresses the user sees and the ones web views load;
// copies of the address outside fixture mode.
std::string to_logical(std::string_view address);
std::string to_physical(std::string_view address);
// The scratch folder downloads go to in fixture mode, emptied once per run.
std::optional<std::filesystem::path> downloads_dir();

// The bytes of the file at exactly `path`.
std::optional<std::span<const std::uint8_t>> file(std::string_view path);
// The provider's answer to one request under its base address.
zub_piece_webview::resources::ResourceResponse serve(const velto_model::fixtures::FixtureUrls& urls,
                                                     const zub_piece_webview::resources::ResourceRequest& request);
// The simulation's answer to one HTTP request of the process.
zub_base::Result<zub_part_http::Reply, zub_part_http::HttpError> respond(const zub_part_http::Prepared& request);
// Installs the strict simulation on the process-wide HTTP session.
void install_http();
// The terms of a search-suggestion request to a built-in engine.
std::optional<std::string> suggestion_terms(std::string_view address);

} // namespace zubapp::fixtures
