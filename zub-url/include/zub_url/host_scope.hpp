#pragma once

// Where an address leads: this machine, its link, a private network or the
// public internet. For fetches a public page or list may start but must not
// turn towards the user's own machine or network.

#include <string_view>

namespace zub_url {

enum class HostScope {
    Public,
    // 127.0.0.0/8, ::1, and the unspecified 0.0.0.0/8 and :: that reach this machine too.
    Loopback,
    // 169.254.0.0/16, fe80::/10.
    LinkLocal,
    // 10/8, 172.16/12, 192.168/16, the shared 100.64/10, fc00::/7.
    Private,
};

// The scope of a host as the URL parser gives it (an IPv6 address in
// brackets or bare, an IPv4 address in dotted decimal, or a name). A name is
// Public: what it resolves to is its resolver's to say, and each of those
// addresses can be asked about here in turn. An IPv4 address mapped into
// IPv6 has the scope of the IPv4 address.
HostScope host_scope(std::string_view host);

} // namespace zub_url
