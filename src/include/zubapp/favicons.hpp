#pragma once

// One small icon per site. After a load the browser hands the page's icon
// probe answer to `load`, which tries the declared icons in order of
// preference, then the site's "/favicon.ico", until one decodes; it is
// scaled to 64 × 64, kept as a PNG file under "favicons" in the cache
// directory and in memory, and shown on the tab. `for_url` answers from
// memory or from the file, tracked, so whatever shows an icon re-runs once
// a fetch lands or `clear` forgets them all. Main thread only; fetching and
// decoding never block it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Declared only, so the decoding half builds without the browser's headers.
namespace zubapp::browser {
struct Icon;
struct Tab;
} // namespace zubapp::browser

namespace zubapp::favicons {

// The pixel size every stored icon has.
inline constexpr std::uint32_t ICON_SIDE = 64;
// The largest icon body fetched; a larger one is refused, not cut.
inline constexpr std::size_t ICON_BODY_LIMIT = std::size_t { 1 } << 20;
// The most pixels a fetched icon may declare before it is refused undecoded.
inline constexpr std::uint64_t ICON_MAX_PIXELS = std::uint64_t { 4096 } * 4096;

// Tracked: the icon of the address's site, or none.
std::optional<browser::Icon> for_url(std::string_view address);
// After a finished load: shows the site's icon on the tab, fetching it first
// when none is kept. An icon fetched for private tabs only stays in memory.
void load(const browser::Tab& tab, std::string_view address, std::string_view probe_answer);
// The icon file of a site; none without a cache directory.
std::optional<std::filesystem::path> cache_path(std::string_view site);
// Stores an icon file, replacing the old one whole; failures are logged and dropped.
void write_disk(std::string_view site, std::span<const std::uint8_t> png);
// Decodes one fetched image (PNG, JPEG, GIF, WebP, BMP or ICO within the
// limits above), scales it to 64 × 64 and encodes it as PNG; none when it is not such an image.
// Large PNG, JPEG and lossy WebP icons are shrunk while they are read; the
// other kinds are refused above 1024 × 1024 pixels. One call runs at a time.
std::optional<std::vector<std::uint8_t>> normalize(std::span<const std::uint8_t> bytes);
// Forgets every icon, in memory and on disk.
void clear();

} // namespace zubapp::favicons
