#pragma once

// The automation server's port on this machine, which no page may reach: the
// engine's network process connects as the user, so a page's request there
// would drive the application. Header only: the web process's request filter
// uses it too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zub_piece_webview::automation_port {

// The spellings of the loopback address the server listens on that a
// connection reaches it through: 0.0.0.0 and :: are this machine too, and
// a v4-mapped address is the IPv4 one.
inline constexpr std::array<std::string_view, 7> LOOPBACK_HOSTS = {
    "127.0.0.1", "0.0.0.0", "localhost", "::1", "::", "::ffff:7f00:1", "::ffff:127.0.0.1",
};

inline bool is_loopback_host(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    if (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    // Every name under localhost is this machine.
    if (lower == "localhost"
        || (lower.size() > 10 && std::string_view(lower).substr(lower.size() - 10) == ".localhost"))
        return true;
    return std::find(LOOPBACK_HOSTS.begin(), LOOPBACK_HOSTS.end(), lower) != LOOPBACK_HOSTS.end();
}

// Whether a load of this scheme, host and port (-1: the scheme's default)
// goes to the automation server listening at `port`; 0 is no server.
inline bool reaches(std::string_view scheme, std::string_view host, int port, std::uint16_t automation)
{
    if (automation == 0)
        return false;
    int effective = port;
    if (effective < 0) {
        if (scheme == "http" || scheme == "ws")
            effective = 80;
        else if (scheme == "https" || scheme == "wss")
            effective = 443;
        else
            return false;
    }
    return effective == automation && is_loopback_host(host);
}

} // namespace zub_piece_webview::automation_port
