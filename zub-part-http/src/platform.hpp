#pragma once

// The platform transport as the installed factory makes it; without a
// factory, a transport that refuses every exchange.

#include <memory>

#include <zub_part_http/client.hpp>

namespace zub_part_http {

std::shared_ptr<Transport> make_platform_transport(const TransportConfig& config);

} // namespace zub_part_http
