#pragma once

// Exchanges that may reach only the public internet. The decision is made
// on the address libsoup is about to connect to, for every connection, so
// that neither a name that resolves to this machine nor one whose answer
// changes between an earlier look-up and the connection gets through.

#include <optional>

#include <libsoup/soup.h>

#include <zub_part_http/error.hpp>

namespace zub_part_http::soup {

// Keeps `message` off this machine and local networks: it gets a connection
// of its own, and one about to be made to such an address is closed before
// it is; loop thread only.
void confine_to_public(SoupMessage* message);

// Why a confined message failed, when it was refused an address.
std::optional<HttpError> refused_address(SoupMessage* message);

} // namespace zub_part_http::soup
