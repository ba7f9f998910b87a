#include <zub_url/host_scope.hpp>

#include <array>
#include <cstdint>
#include <string>

#include <arpa/inet.h>

namespace zub_url {

namespace {

HostScope ipv4_scope(const std::uint8_t* a)
{
    if (a[0] == 127 || a[0] == 0)
        return HostScope::Loopback;
    if (a[0] == 169 && a[1] == 254)
        return HostScope::LinkLocal;
    if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168)
        || (a[0] == 100 && (a[1] & 0xc0) == 64))
        return HostScope::Private;
    return HostScope::Public;
}

HostScope ipv6_scope(const std::array<std::uint8_t, 16>& a)
{
    bool zero_prefix = true;
    for (int i = 0; i < 10; ++i)
        zero_prefix = zero_prefix && a[i] == 0;
    if (zero_prefix && a[10] == 0xff && a[11] == 0xff)
        return ipv4_scope(a.data() + 12);
    bool low_zero = zero_prefix && a[10] == 0 && a[11] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0;
    if (low_zero && (a[15] == 0 || a[15] == 1))
        return HostScope::Loopback;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80)
        return HostScope::LinkLocal;
    if ((a[0] & 0xfe) == 0xfc)
        return HostScope::Private;
    return HostScope::Public;
}

} // namespace

HostScope host_scope(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || host.size() > 64)
        return HostScope::Public;
    std::string text(host);
    std::array<std::uint8_t, 16> bytes {};
    if (text.find(':') != std::string::npos) {
        if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
            return ipv6_scope(bytes);
        return HostScope::Public;
    }
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
        return ipv4_scope(bytes.data());
    return HostScope::Public;
}

} // namespace zub_url
