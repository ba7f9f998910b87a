#pragma once

// Punycode (RFC 3492), the encoding inside "xn--" labels.

#include <optional>
#include <string>
#include <string_view>

namespace zub_url::detail {

// Encodes one label's code points; none on overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);
// Decodes the part after "xn--"; none when it is not valid punycode.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

} // namespace zub_url::detail
