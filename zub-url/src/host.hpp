#pragma once

// The host parser and the IP address forms.

#include <zub_url/url.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub_url::detail {

// Parses `input` (the host part of an address, still percent-encoded) and
// writes the serialised host to `out`. Answers the error on failure.
std::optional<ParseError> parse_host(std::string_view input, bool is_opaque, std::string& out, HostType& type);

// Whether the URL parser would read this ASCII domain as IPv4.
bool ends_in_a_number(std::string_view domain);

std::optional<ParseError> parse_ipv4(std::string_view input, std::uint32_t& address);
std::optional<ParseError> parse_ipv6(std::string_view input, std::array<std::uint16_t, 8>& address);
void serialize_ipv4(std::uint32_t address, std::string& out);
void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out); // without brackets

} // namespace zub_url::detail
