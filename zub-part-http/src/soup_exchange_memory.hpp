#pragma once

// What the transport's memory tier does for one exchange: answers it in place
// of the network where its cache policy lets it, and keeps its body as it
// passes.

#include <optional>
#include <variant>

#include "soup_exchange.hpp"

namespace zub_part_http::soup_exchange {

// The memory tier's answer to `prepared`, where it answers first: a kept
// response, or the error of having none to a request for the cache alone.
// None sends the exchange to the network, keeping its body where it may be.
std::optional<std::variant<KeptResponse, HttpError>>
answer_from_memory(Exchange& x, const std::shared_ptr<MemoryCache>& memory, const Prepared& prepared);

// Adds a piece of the decoded body to what is kept of it, or gives up
// keeping a body too large for the tier.
void keep_piece(Exchange& x, const Bytes& piece);
// Keeps the whole body, once its stream has ended as complete.
void keep_whole(Exchange& x);

// The head of a kept response as the client receives it.
event::Head head_of_kept(const KeptResponse& kept);
// The next piece of the kept response the exchange serves; none at its end.
std::optional<Bytes> next_kept_piece(Exchange& x);

} // namespace zub_part_http::soup_exchange
