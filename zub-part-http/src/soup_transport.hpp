#pragma once

// The platform transport over libsoup, run on a thread and main context of
// its own.

#include <memory>

#include <zub_part_http/client.hpp>

namespace zub_part_http {

std::shared_ptr<Transport> soup_transport(const TransportConfig& config);

} // namespace zub_part_http
