#pragma once

// The portable cookie and encoding helpers of website-data requests.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zub_piece_webview {

// Whether a stored cookie (domain, path, secure flag) applies to the address.
bool cookie_matches(std::string_view url, std::string_view domain, std::string_view path, bool secure);

// The checks a cookie must pass before `set_cookie` sends it: no line
// breaks, an http(s) address, a name, a Domain attribute that is not a
// public suffix and covers the host, Secure only over https, and the
// "__Secure-" and "__Host-" prefix rules.
bool cookie_acceptable(std::string_view url, std::string_view cookie);

// Standard and URL-safe Base64 mixed; line breaks, spaces and "=" are
// skipped; any other character gives none.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace zub_piece_webview
