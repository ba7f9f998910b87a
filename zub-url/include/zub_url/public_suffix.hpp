#pragma once

// Public-suffix lookups over the system's public suffix list.
//
// Hosts come in as the URL parser produces them: lower-case ASCII, with
// internationalised labels in punycode. Upper-case ASCII is tolerated. A host
// with one trailing dot keeps that dot in the answers.

#include <optional>
#include <string>
#include <string_view>

namespace zub_url {

// The public suffix plus one label ("www.example.co.uk" -> "example.co.uk").
// None for IP addresses, for public suffixes themselves, for malformed names
// (empty labels) and for empty input.
std::optional<std::string> registrable_domain(std::string_view host);

// The longest public suffix of the host ("www.example.co.uk" -> "co.uk"); a
// name the list does not know falls back to its last label. None for IP
// addresses, malformed names and empty input.
std::optional<std::string> public_suffix(std::string_view host);

// Whether the whole host is a suffix named by a rule of the list (ICANN or
// private). A name matched only by the fallback rule ("example" on its own)
// is not: that is what cookie Domain attributes are checked against.
bool is_public_suffix(std::string_view host);

// Whether two hosts are the same site: the same host, or two domains with
// the same registrable domain.
bool same_site(std::string_view host_a, std::string_view host_b);

} // namespace zub_url
