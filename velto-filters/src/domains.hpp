#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto_filters::detail {

// Hashes of a lower-case host and of each of its parent domains, most
// specific first, followed by the hashes of its "name.*" forms (the host
// without its public suffix, and each parent of that).
std::vector<std::uint64_t> site_domain_hashes(std::string_view host);

// The host of a page address as the URL parser gives it (lower case,
// internationalised names in punycode, no final dot); empty when the address
// does not parse or has no host.
std::string page_host_of(std::string_view page_url);

} // namespace velto_filters::detail
