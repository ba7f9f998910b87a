#pragma once

// Accepted downloads and the helpers around them: the per-thread routing of
// a download's events to its handler, the Downloads folder, safe file names,
// free destination paths, opening and removing files. UI thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_spec/shell.hpp>

namespace zub_piece_webview::browsing {

// Routes one event of the download `id`: Progress keeps the handler,
// Finished and Failed remove it; an event without a handler is dropped.
void download_event(std::uint64_t id, const DownloadEvent& event);
// Asks the renderer to stop a running accepted download; nothing for an id without a handler.
void cancel_download(std::uint64_t id);
// Whether a handler is registered for the download.
bool download_routed(std::uint64_t id);

// How the renderer stops a download; it then ends it with Failed "canceled".
using DownloadCanceller = zub_base::UniqueFunction<void(std::uint64_t)>;
void install_download_canceller(DownloadCanceller canceller);

// $HOME/Downloads; none when HOME is unset or empty.
std::optional<std::filesystem::path> downloads_dir();
// A name longer than 244 bytes is shortened, keeping its extension: the
// engine's temporary name for it (".wkdownload" added) then fits in 255.
std::string sanitize_file_name(std::string_view name, std::string_view fallback);
// folder/name, or the first free "stem (n).ext" from n = 2, within 244 bytes.
std::filesystem::path unused_path(const std::filesystem::path& folder, std::string_view name);
// How an open of a downloaded file ended: it went to an application, or
// no application takes the file's type (NotFound, naming the file).
using OpenDone = zub_base::UniqueFunction<void(zub_base::Result<void, zub_spec::ApplicationError>)>;
// Opens the file with the system's application; false for a path that is not absolute.
bool open_download(std::string_view path, OpenDone done = {});
// Deletes the file; every error is ignored.
void remove_download(std::string_view path);

} // namespace zub_piece_webview::browsing
