#pragma once

// Transfer statistics. Every exchange and WebSocket passes through the
// metering decorator Observed, which keeps one record per transfer and adds
// its bytes and its end to the totals of its session's store and of the
// process-wide store. Metering never changes an exchange.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zub_part_http/transport.hpp>

namespace zub_part_http {

struct Statistics {
    std::uint64_t started = 0;
    std::uint64_t active = 0;
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_received = 0;
    std::uint64_t simulated_bytes_sent = 0;
    std::uint64_t simulated_bytes_received = 0;
    // A store's age, or one transfer's duration.
    std::chrono::nanoseconds elapsed { 0 };

    // A snapshot of the process-wide store.
    static Statistics global();
    bool operator==(const Statistics&) const = default;
};

struct TransferStatistics {
    std::uint64_t id = 0;
    std::string method;
    std::string url;
    bool simulated = false;
    std::optional<std::string> error;
    Statistics totals;
};

namespace statistics {

// Time since a process-wide instant fixed by the first call; monotonic.
std::chrono::nanoseconds now();

// The live record of one transfer.
struct Record {
    std::mutex mutex;
    std::string method;
    std::string url;
    std::optional<std::string> error;
    Statistics totals;
    std::uint64_t id = 0;
    bool simulated = false;
    std::chrono::nanoseconds started_at { 0 };
    bool finished = false;
};

class Store {
public:
    static constexpr std::size_t RECENT = 256;

    Store();
    Statistics snapshot() const;
    // The records still in the ring, oldest first.
    std::vector<TransferStatistics> transfers() const;

private:
    friend class Meter;
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<Record>> m_recent;
    std::chrono::nanoseconds m_created;
    Statistics m_totals;
};

// The process-wide store, created on first use.
const std::shared_ptr<Store>& global();

// Shared by one transfer's decorator and its event wrappers.
class Meter {
public:
    static std::shared_ptr<Meter> create(std::shared_ptr<Store> store, const Prepared& prepared, bool simulated);

    void bytes(std::uint64_t sent, std::uint64_t received);
    // Only the first end counts.
    void end(std::optional<std::string> error);
    // The bytes sent so far by the record's own count.
    std::uint64_t sent() const;

    Meter(std::shared_ptr<Record> record, std::shared_ptr<Store> store);

private:
    std::shared_ptr<Record> m_record;
    std::shared_ptr<Store> m_store;
};

} // namespace statistics

// Meters every transfer of the transport beneath it; forwards everything else.
class Observed final : public Transport {
public:
    Observed(std::shared_ptr<Transport> inner, std::shared_ptr<statistics::Store> store, bool simulated);

    Capabilities capabilities() const override;
    std::shared_ptr<Transfer> start(Prepared prepared, EventSink sink) override;
    std::shared_ptr<Socket> websocket(Prepared prepared, WsSink sink) override;
    std::vector<Cookie> cookies() const override;
    void clear_cookies() override;
    void clear_cache() override;
    std::shared_ptr<Clock> clock() const override;

    const std::shared_ptr<Transport>& inner() const { return m_inner; }
    bool simulated() const { return m_simulated; }

private:
    std::shared_ptr<Transport> m_inner;
    std::shared_ptr<statistics::Store> m_store;
    bool m_simulated;
};

} // namespace zub_part_http
