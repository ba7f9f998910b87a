#pragma once

// Digests and encodings of the HTTP client (pins, digest authentication,
// multipart boundaries, the test server's WebSocket accept value).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zub_part_http {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::array<std::uint8_t, 20> sha1(std::string_view data);
std::string md5_hex(std::string_view data);
std::string hex(const std::uint8_t* data, std::size_t size); // lower case
std::string base64_encode(std::string_view data);            // standard alphabet, "=" padding

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& digest)
{
    return hex(digest.data(), N);
}

} // namespace zub_part_http
