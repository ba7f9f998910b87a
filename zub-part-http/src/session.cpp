#include <zub_part_http/session.hpp>

#include <zub_part_http/client.hpp>

#include "platform.hpp"

namespace zub_part_http {

struct SessionState {
    std::shared_ptr<statistics::Store> store = std::make_shared<statistics::Store>();
    std::mutex mutex;
    std::optional<TransportProvider> provider;
    std::uint64_t generation = 0;
    std::optional<Simulation> simulation;
};

Session::Session() : m_state(std::make_shared<SessionState>()) {}

Session Session::global()
{
    // Leaked on purpose: transports on other threads may still use it at exit.
    static const auto* session = new Session();
    return *session;
}

void Session::set_provider(std::optional<TransportProvider> provider) const
{
    std::optional<TransportProvider> old;
    {
        std::lock_guard lock(m_state->mutex);
        old = std::exchange(m_state->provider, std::move(provider));
        ++m_state->generation;
    }
    // The old provider goes here, with no lock held.
}

void Session::set_simulation(std::optional<Simulation> simulation) const
{
    std::optional<Simulation> old;
    std::lock_guard lock(m_state->mutex);
    old = std::exchange(m_state->simulation, std::move(simulation));
}

std::shared_ptr<Transport> Session::provider_transport(const TransportConfig& config, TransportSlot& slot) const
{
    std::optional<TransportProvider> provider;
    std::uint64_t generation;
    {
        std::lock_guard lock(m_state->mutex);
        provider = m_state->provider;
        generation = m_state->generation;
    }
    std::optional<std::pair<std::uint64_t, std::shared_ptr<Transport>>> old;
    std::shared_ptr<Transport> built;
    {
        // Built under the lock: a client's first exchanges, begun on several
        // threads at once, share the one transport.
        std::lock_guard lock(slot.mutex);
        if (slot.content && slot.content->first == generation)
            return slot.content->second;
        built = provider ? (*provider)(config) : make_platform_transport(config);
        if (!built)
            built = make_platform_transport(config);
        old = std::exchange(slot.content, std::pair { generation, built });
    }
    return built;
}

Resolved Session::resolve(const TransportConfig& config, TransportSlot& slot, std::string_view url,
                          std::string_view method) const
{
    std::optional<Simulation> simulation;
    {
        std::lock_guard lock(m_state->mutex);
        simulation = m_state->simulation;
    }
    if (simulation && simulation->intercepts(method, url))
        return { std::make_shared<Observed>(simulation->transport(), m_state->store, true), simulation->clock() };
    return { std::make_shared<Observed>(provider_transport(config, slot), m_state->store, false), nullptr };
}

std::shared_ptr<Transport> Session::observe(std::shared_ptr<Transport> transport) const
{
    return std::make_shared<Observed>(std::move(transport), m_state->store, false);
}

Statistics Session::statistics() const { return m_state->store->snapshot(); }
std::vector<TransferStatistics> Session::transfers() const { return m_state->store->transfers(); }
const std::shared_ptr<statistics::Store>& Session::store() const { return m_state->store; }

} // namespace zub_part_http
