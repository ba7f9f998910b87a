#pragma once

// Basic authentication for the libsoup transport in place of libsoup's own.
// libsoup remembers the credentials a challenge was answered with under a
// protection space and sends them unasked to every path that begins with it
// as text, so that "/s" also covered "/s2". The space here is the challenged
// path's directory with its closing "/": the credentials go only there and
// below on the same origin.

#include <libsoup/soup.h>

#include <string>
#include <string_view>

namespace zub_part_http::soup {

// A SoupAuth type for the "Basic" scheme; added to a session in place of
// SOUP_TYPE_AUTH_BASIC.
GType basic_auth_type();

// The protection space of a challenged path: everything up to and with its
// last "/" ("/" for an empty path).
std::string protection_space(std::string_view path);

} // namespace zub_part_http::soup
