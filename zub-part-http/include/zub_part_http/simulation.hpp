#pragma once

// An in-process transport that answers exchanges and WebSockets from rules
// instead of the network, shaped by network conditions and delivered on a
// clock (real, or manual for tests). Fixture mode and tests use it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zub_part_http/transport.hpp>

namespace zub_part_http {

struct Conditions {
    std::optional<std::uint64_t> bandwidth; // bytes per second
    std::chrono::nanoseconds latency { 0 };
    double failure_rate = 0.0;
    std::uint64_t seed = 1;
    bool stalled = false;
    bool offline = false;
};

struct Reply {
    std::optional<std::uint64_t> fail_after;
    Headers headers;
    std::vector<Bytes> chunks;
    std::chrono::nanoseconds head_delay { 0 };
    std::uint16_t status = 200;

    // The body cut into chunks of 16384 bytes.
    static Reply of(std::uint16_t status, std::string_view body);
    Reply& header(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

struct RequestRecord {
    std::string method;
    std::string url;
    std::uint64_t count = 0;
    bool faulted = false;
};

using Matcher = zub_base::SharedFunction<bool(std::string_view method, std::string_view url)>;
using Responder = zub_base::SharedFunction<zub_base::Result<Reply, HttpError>(const Prepared&)>;
using MessageHandler = zub_base::SharedFunction<zub_base::Result<WsMessage, HttpError>(const WsMessage&)>;

// A clock whose jobs run on the timer thread.
class RealClock final : public Clock {
public:
    void schedule(std::chrono::nanoseconds delay, zub_base::UniqueFunction<void()> job) override;
    std::chrono::nanoseconds now() const override;
};

// A clock that a test advances by hand; due jobs run inside advance, in
// (due time, scheduling order).
class ManualClock final : public Clock {
public:
    void schedule(std::chrono::nanoseconds delay, zub_base::UniqueFunction<void()> job) override;
    std::chrono::nanoseconds now() const override;
    void advance(std::chrono::nanoseconds by);

private:
    struct Timer {
        std::chrono::nanoseconds due;
        std::uint64_t sequence;
        zub_base::UniqueFunction<void()> job;
    };
    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_now { 0 };
    std::uint64_t m_next = 0;
    std::vector<Timer> m_timers;
};

struct SimulationState;

class Simulation {
public:
    // On the real clock.
    Simulation();
    explicit Simulation(std::shared_ptr<Clock> clock);

    Simulation& handle(Matcher matcher, Responder responder);
    Simulation& websocket(Matcher matcher, MessageHandler handler);
    Simulation& websocket_echo(std::string url);
    void set_strict(bool strict);
    Conditions conditions() const;
    void set_conditions(Conditions conditions);
    std::vector<RequestRecord> requests() const;
    std::uint64_t request_count(std::string_view method, std::string_view url) const;
    bool intercepts(std::string_view method, std::string_view url) const;
    std::shared_ptr<Transport> transport() const;
    const std::shared_ptr<Clock>& clock() const;

    // Whether the failure draw faults this request (and logs and counts it).
    bool fault(std::string_view method, std::string_view url) const;

private:
    std::shared_ptr<SimulationState> m_state;
};

// The transmission time of `bytes` at `bandwidth` bytes per second.
std::chrono::nanoseconds transmission_delay(std::optional<std::uint64_t> bandwidth, std::uint64_t bytes);

} // namespace zub_part_http
