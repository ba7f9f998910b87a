#pragma once

// The body of an exchange, read off the wire or served out of the memory tier.

#include "soup_exchange.hpp"
#include "soup_memory_cache.hpp"

namespace zub_part_http::soup_exchange {

// Reads the body of the response that came on `stream`, after its head.
void read_body(const ExchangeRef& x, GInputStream* stream);
// Answers the exchange with a kept response in place of the network.
void serve_kept(const ExchangeRef& x, KeptResponse kept);
// Reads, decodes or serves one more chunk when the client has granted one;
// loop thread only.
void read_next(const ExchangeRef& x);

} // namespace zub_part_http::soup_exchange
