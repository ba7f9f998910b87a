#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velto_filters::detail {

// Hashes of a lower-case host and of each of its parent domains, most
// specific first, followed by the hashes of its "name.*" forms (the host
// without its public suffix, and each parent of that).
std::vector<std::uint64_t> site_domain_hashes(std::string_view host);

} // namespace velto_filters::detail
