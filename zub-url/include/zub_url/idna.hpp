#pragma once

// Domain names to ASCII and back, through Unicode IDNA compatibility
// processing (UTS #46) with the URL standard's settings: non-transitional,
// bidi and joiner rules checked, hyphen positions not checked.

#include <zub_url/url.hpp>

#include <string>
#include <string_view>

namespace zub_url {

enum class DomainRules : unsigned char {
    Url,    // what the URL parser applies: no STD3 rules, no DNS length limits
    Strict, // also STD3 ASCII rules and the DNS lengths (labels 1-63, name up to 253)
};

// "Bücher.example" -> "xn--bcher-kva.example". Fails with DomainToAscii.
zub_base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain,
                                                          DomainRules rules = DomainRules::Url);

// For display: "xn--bcher-kva.example" -> "bücher.example". A label that
// does not decode to a valid name is kept as it was (lower-cased).
std::string domain_to_unicode(std::string_view domain);

} // namespace zub_url
