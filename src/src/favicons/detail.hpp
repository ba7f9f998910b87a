#pragma once

// The parts of the site icons that need no main thread: which addresses
// `load` tries for a page's icon (the probe's declared icons by preference,
// then the site's "/favicon.ico"), the icon file's name, and what counts as
// a stored icon.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zubapp::favicons::detail {

// The largest size the sizes attribute names; 180 for an apple-touch icon
// without one, else 32.
std::int64_t declared_size(std::string_view sizes, std::string_view rel);
// 64 first, then larger icons from smaller to larger, then smaller ones from larger to smaller.
std::int64_t score(std::int64_t declared);
// Probe text that is not JSON counts as a page without icons. A page on a
// public host gets no candidate on a loopback, link-local or private host.
// The addresses are as the page gives them: fixture mode's mapping is the caller's.
std::vector<std::string> candidates(std::string_view page_address, std::string_view probe_answer);
// The address is on a loopback, link-local or private host, or on
// "localhost" or a name under it, by how it is written.
bool internal_address(std::string_view address);
// The file name of a site's icon: every character but ASCII letters, digits, "-" and "." as "_".
std::string file_name(std::string_view site);
// The bytes are one whole PNG of 64 × 64 pixels that decodes, as `normalize` writes them:
// a file cut short or damaged is none.
bool is_stored_icon(std::span<const std::uint8_t> bytes);

} // namespace zubapp::favicons::detail
