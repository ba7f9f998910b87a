#pragma once

// JSON from outside the process (pages, renderers) is read with a size bound
// and a nesting bound, so that a hostile page can neither exhaust memory nor
// the stack of whatever walks the value later.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zub_piece_webview::detail {

using Json = nlohmann::json;

inline constexpr std::size_t MAX_RECORD_BYTES = 4 * 1024 * 1024; // as MAX_REPORT_BYTES
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

// True when the text's arrays and objects nest at most MAX_JSON_DEPTH deep.
bool nesting_within_bound(std::string_view text);

// The value, or none for text that is too long, nests too deep or is not JSON.
std::optional<Json> parse_untrusted(std::string_view text, std::size_t max_bytes = MAX_RECORD_BYTES);

// Compact text; invalid UTF-8 inside strings is replaced, never thrown.
std::string dump(const Json& value);

// A string field, or none when absent or of another type.
std::optional<std::string> string_field(const Json& object, const char* key);
std::optional<bool> bool_field(const Json& object, const char* key);
std::optional<std::uint64_t> u64_field(const Json& object, const char* key);
std::optional<std::int64_t> i64_field(const Json& object, const char* key);

} // namespace zub_piece_webview::detail
