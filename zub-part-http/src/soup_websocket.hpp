#pragma once

// WebSockets of the libsoup transport: the handshake on the transport's loop
// thread, and the connection's signals reported as WebSocket events.

#include <memory>

#include <zub_part_http/transport.hpp>

namespace zub_part_http::soup {

struct Loop;

std::shared_ptr<Socket> open_websocket(const std::shared_ptr<Loop>& loop, Prepared prepared, WsSink sink);

} // namespace zub_part_http::soup
