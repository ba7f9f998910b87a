#pragma once

// The HTTP session decides which transport carries each exchange of the
// clients attached to it: the installed simulation when it takes the
// exchange, else the registered provider's transport, else the platform's.
// Whatever it picks is metered into the session's statistics.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_part_http/statistics.hpp>
#include <zub_part_http/transport.hpp>

namespace zub_part_http {

struct TransportConfig;

using TransportProvider = zub_base::SharedFunction<std::shared_ptr<Transport>(const TransportConfig&)>;

// A client's cached provider transport and the provider generation it was
// built at.
struct TransportSlot {
    std::mutex mutex;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<Transport>>> content;
};

struct Resolved {
    std::shared_ptr<Transport> transport; // always metered
    std::shared_ptr<Clock> clock;         // the simulation's, when it took the exchange
};

struct SessionState;

// A cheap handle; copies share one session.
class Session {
public:
    // A fresh session with its own statistics, no provider and no simulation.
    Session();
    // The process-wide session, created on first use.
    static Session global();

    // Every call, also with the same provider or none, starts a new generation.
    void set_provider(std::optional<TransportProvider> provider) const;
    void set_simulation(std::optional<Simulation> simulation) const;

    std::shared_ptr<Transport> provider_transport(const TransportConfig& config, TransportSlot& slot) const;
    Resolved resolve(const TransportConfig& config, TransportSlot& slot, std::string_view url,
                     std::string_view method) const;
    // Meters `transport` into this session's statistics, not simulated.
    std::shared_ptr<Transport> observe(std::shared_ptr<Transport> transport) const;

    Statistics statistics() const;
    std::vector<TransferStatistics> transfers() const;
    const std::shared_ptr<statistics::Store>& store() const;

    bool operator==(const Session& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<SessionState> m_state;
};

} // namespace zub_part_http
