#pragma once

// The platform transport over libsoup, run on a thread and main context of
// its own.

#include <memory>
#include <string>

#include <zub_part_http/client.hpp>

namespace zub_part_http {

std::shared_ptr<Transport> soup_transport(const TransportConfig& config);
// The same, trusting the certificates that the PEM authority signed in place
// of the system's authorities: for tests against a server of their own.
std::shared_ptr<Transport> soup_transport_trusting(const TransportConfig& config, std::string anchor_pem);

class Network;
// The same, told whether the network is there by `network` in place of the system.
std::shared_ptr<Transport> soup_transport_on(const TransportConfig& config, std::shared_ptr<Network> network);

} // namespace zub_part_http
