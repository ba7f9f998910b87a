#pragma once

// Whether this machine has a network to reach: what GIO's network monitor
// says, or what a test says in its place. Exchanges that wait for
// connectivity are held until it is there.

#include <memory>

#include <zub_base/shared_function.hpp>

namespace zub_part_http {

class Network {
public:
    virtual ~Network() = default;
    virtual bool reachable() const = 0;
    // `changed` runs, on any thread, after each change for as long as the
    // returned handle lives.
    virtual std::shared_ptr<void> watch(zub_base::SharedFunction<void()> changed) = 0;
};

// The system's, through GIO's network monitor; one for the process.
std::shared_ptr<Network> system_network();

} // namespace zub_part_http
