#pragma once

// What an exchange reads off the wire besides its body.

#include <cstdint>
#include <optional>

#include "soup_exchange.hpp"

namespace zub_part_http::soup_exchange {

// The exchange's timings and protocol as libsoup measured them.
Metrics metrics_of(SoupMessage* message, bool from_cache);
// The buffered connection stream under libsoup's HTTP/1 body framing, or none.
GInputStream* wire_under(SoupMessage* message, GInputStream* stream);
// The response's head; `stream`: the body's, from which the length's source shows.
event::Head head_of(SoupMessage* message, GInputStream* stream);
// A chunk of `size` bytes on the wire as libsoup reads it in one go.
std::uint64_t as_chunk(std::uint64_t size);
// Where libsoup ended a body quietly at broken framing, the error it is;
// the definition says how the counts tell it apart from a whole body.
std::optional<HttpError> broken_framing(SoupMessage* message, GInputStream* stream, std::uint64_t delivered,
                                        std::uint64_t as_chunks, LeftOnWire& rest, bool& more);

} // namespace zub_part_http::soup_exchange
