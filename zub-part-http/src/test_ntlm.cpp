// The server side of NTLM for the test server: a challenge message, and the
// check of an NTLMv2 response against a user's password.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <glib.h>

#include "test_server_internal.hpp"

namespace zub_part_http::testing {

namespace {

constexpr std::uint32_t NEGOTIATE_UNICODE = 0x00000001;
constexpr std::uint32_t REQUEST_TARGET = 0x00000004;
constexpr std::uint32_t NEGOTIATE_NTLM = 0x00000200;
constexpr std::uint32_t NEGOTIATE_ALWAYS_SIGN = 0x00008000;
constexpr std::uint32_t TARGET_TYPE_DOMAIN = 0x00010000;
constexpr std::uint32_t NEGOTIATE_EXTENDED_SESSION_SECURITY = 0x00080000;
constexpr std::uint32_t NEGOTIATE_TARGET_INFO = 0x00800000;

constexpr std::string_view SIGNATURE { "NTLMSSP\0", 8 };
constexpr std::string_view DOMAIN = "ZUB";

void put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint32_t get32(std::string_view in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t get16(std::string_view in, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at])
                                      | (static_cast<unsigned char>(in[at + 1]) << 8));
}

std::string utf16le(std::string_view ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The field a security buffer at `at` points to; none when it reaches past the message.
std::optional<std::string_view> field(std::string_view message, std::size_t at)
{
    if (message.size() < at + 8)
        return std::nullopt;
    std::size_t length = get16(message, at);
    std::size_t offset = get32(message, at + 4);
    if (offset > message.size() || length > message.size() - offset)
        return std::nullopt;
    return message.substr(offset, length);
}

// MD4 (RFC 1320), which NTLM's password hash needs and no library at hand offers.
std::array<std::uint8_t, 16> md4(std::string_view data)
{
    auto rotl = [](std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); };
    std::uint32_t h[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    std::string m(data);
    std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56)
        m += '\0';
    for (int i = 0; i < 8; ++i)
        m += static_cast<char>((bits >> (8 * i)) & 0xff);
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t x[16];
        for (std::size_t i = 0; i < 16; ++i)
            x[i] = get32(m, block + 4 * i);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); };
        auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); };
        auto hh = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
        static constexpr int R1[4] = { 3, 7, 11, 19 }, R2[4] = { 3, 5, 9, 13 }, R3[4] = { 3, 9, 11, 15 };
        static constexpr int O2[16] = { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
        static constexpr int O3[16] = { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 };
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = rotl(a + f(b, c, d) + x[i], R1[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = rotl(a + g(b, c, d) + x[O2[i]] + 0x5a827999, R2[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = rotl(a + hh(b, c, d) + x[O3[i]] + 0x6ed9eba1, R3[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    std::array<std::uint8_t, 16> out {};
    for (int i = 0; i < 16; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((h[i / 4] >> (8 * (i % 4))) & 0xff);
    return out;
}

std::string hmac_md5(std::string_view key, std::string_view data)
{
    GHmac* hmac = g_hmac_new(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(key.data()), key.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    std::string out(16, '\0');
    gsize size = out.size();
    g_hmac_get_digest(hmac, reinterpret_cast<guint8*>(out.data()), &size);
    g_hmac_unref(hmac);
    out.resize(size);
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The ASCII of a UTF-16LE field; none for anything else.
std::optional<std::string> ascii_of(std::string_view utf16)
{
    if (utf16.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); i += 2) {
        if (utf16[i + 1] != '\0' || static_cast<unsigned char>(utf16[i]) >= 0x80)
            return std::nullopt;
        out += utf16[i];
    }
    return out;
}

} // namespace

int ntlm_message_type(std::string_view message)
{
    if (message.size() < 12 || message.substr(0, 8) != SIGNATURE)
        return 0;
    return static_cast<int>(get32(message, 8));
}

std::string ntlm_challenge(std::string_view server_challenge)
{
    std::string target = utf16le(DOMAIN);
    std::string info;
    put16(info, 2); // the domain's NetBIOS name
    put16(info, static_cast<std::uint16_t>(target.size()));
    info += target;
    put16(info, 1); // the server's NetBIOS name
    std::string server = utf16le("TEST");
    put16(info, static_cast<std::uint16_t>(server.size()));
    info += server;
    put32(info, 0); // the end of the list
    constexpr std::uint32_t HEAD = 48;
    std::string out(SIGNATURE);
    put32(out, 2);
    put16(out, static_cast<std::uint16_t>(target.size()));
    put16(out, static_cast<std::uint16_t>(target.size()));
    put32(out, HEAD);
    put32(out,
          NEGOTIATE_UNICODE | REQUEST_TARGET | NEGOTIATE_NTLM | NEGOTIATE_ALWAYS_SIGN | TARGET_TYPE_DOMAIN
              | NEGOTIATE_EXTENDED_SESSION_SECURITY | NEGOTIATE_TARGET_INFO);
    out += server_challenge.substr(0, 8);
    out.append(8, '\0');
    put16(out, static_cast<std::uint16_t>(info.size()));
    put16(out, static_cast<std::uint16_t>(info.size()));
    put32(out, HEAD + static_cast<std::uint32_t>(target.size()));
    return out + target + info;
}

bool ntlm_verify(std::string_view message, std::string_view server_challenge, std::string_view user,
                 std::string_view password)
{
    if (ntlm_message_type(message) != 3)
        return false;
    auto response = field(message, 20);
    auto domain = field(message, 28);
    auto name = field(message, 36);
    if (!response || !domain || !name || response->size() <= 16)
        return false;
    auto domain_text = ascii_of(*domain);
    auto name_text = ascii_of(*name);
    if (!domain_text || !name_text || upper(*name_text) != upper(user))
        return false;
    auto hash = md4(utf16le(password));
    std::string key(reinterpret_cast<const char*>(hash.data()), hash.size());
    std::string ntowf = hmac_md5(key, utf16le(upper(*name_text) + *domain_text));
    std::string_view blob = response->substr(16);
    std::string proof = hmac_md5(ntowf, std::string(server_challenge.substr(0, 8)) + std::string(blob));
    return proof == response->substr(0, 16);
}

} // namespace zub_part_http::testing
