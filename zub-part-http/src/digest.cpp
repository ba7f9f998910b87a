#include <zub_part_http/digest.hpp>

#include <glib.h>

namespace zub_part_http {

namespace {

// GLib's checksums, already in every process that has a window: the
// program then loads no separate crypto library only for these.
template <std::size_t N>
std::array<std::uint8_t, N> digest_of(GChecksum* checksum)
{
    std::array<std::uint8_t, N> out {};
    gsize len = N;
    g_checksum_get_digest(checksum, out.data(), &len);
    return out;
}

void feed(GChecksum* checksum, const void* data, std::size_t size)
{
    // No object in memory is larger than the signed length GLib takes.
    g_checksum_update(checksum, static_cast<const guchar*>(data), static_cast<gssize>(size));
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(GChecksumType type, std::string_view data)
{
    GChecksum* checksum = g_checksum_new(type);
    feed(checksum, data.data(), data.size());
    auto out = digest_of<N>(checksum);
    g_checksum_free(checksum);
    return out;
}

} // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) { return digest<32>(G_CHECKSUM_SHA256, data); }
std::array<std::uint8_t, 20> sha1(std::string_view data) { return digest<20>(G_CHECKSUM_SHA1, data); }
std::string md5_hex(std::string_view data) { return hex(digest<16>(G_CHECKSUM_MD5, data)); }

Sha256Stream::Sha256Stream() : m_context(g_checksum_new(G_CHECKSUM_SHA256)) { }

Sha256Stream::~Sha256Stream() { g_checksum_free(static_cast<GChecksum*>(m_context)); }

void Sha256Stream::update(const void* data, std::size_t size) { feed(static_cast<GChecksum*>(m_context), data, size); }

std::array<std::uint8_t, 32> Sha256Stream::finish() { return digest_of<32>(static_cast<GChecksum*>(m_context)); }

std::string hex(const std::uint8_t* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string base64_encode(std::string_view data)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[k])); };
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (i + 1 == data.size()) {
        std::uint32_t v = byte(i) << 16;
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out += "==";
    } else if (i + 2 == data.size()) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out += "=";
    }
    return out;
}

} // namespace zub_part_http
