#pragma once

// Digests and encodings of the HTTP client (pins, digest authentication,
// multipart boundaries, the test server's WebSocket accept value).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zub_part_http {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::array<std::uint8_t, 20> sha1(std::string_view data);
std::string md5_hex(std::string_view data);
std::string hex(const std::uint8_t* data, std::size_t size); // lower case
std::string base64_encode(std::string_view data);            // standard alphabet, "=" padding

// A SHA-256 fed piece by piece, for inputs too large to hold at once.
class Sha256Stream {
public:
    Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    ~Sha256Stream();
    void update(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    void* m_context;
};

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& digest)
{
    return hex(digest.data(), N);
}

} // namespace zub_part_http
