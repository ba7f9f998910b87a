#pragma once

// A transport for client tests: each started transfer is answered by a
// script (synchronously, from inside start, as a fast transport may do) or
// kept for the test to drive by hand.

#include <functional>
#include <mutex>
#include <vector>

#include <zub_part_http/transport.hpp>

namespace zub_part_http::testing {

struct FakeTransfer final : Transfer {
    std::uint32_t demanded = 0;
    std::vector<std::pair<std::uint64_t, Answer>> answers;
    bool cancelled = false;
    void demand(std::uint32_t count) override { demanded += count; }
    void answer(std::uint64_t id, Answer a) override { answers.emplace_back(id, std::move(a)); }
    void cancel() override { cancelled = true; }
};

struct Started {
    Prepared prepared;
    EventSink sink;
    std::shared_ptr<FakeTransfer> transfer;
};

class FakeTransport final : public Transport {
public:
    using Script = std::function<void(const Prepared&, EventSink&)>;

    explicit FakeTransport(Capabilities caps, Script script = {}) : m_caps(caps), m_script(std::move(script)) {}

    Capabilities capabilities() const override { return m_caps; }
    std::shared_ptr<Transfer> start(Prepared prepared, EventSink sink) override
    {
        auto transfer = std::make_shared<FakeTransfer>();
        {
            // Only a hand-driven transport keeps the sink: a kept sink keeps its
            // exchange, and the exchange this transport, alive.
            std::lock_guard lock(m_mutex);
            started.push_back({ prepared, m_script ? EventSink {} : sink, transfer });
        }
        if (m_script)
            m_script(prepared, sink);
        return transfer;
    }
    std::shared_ptr<Socket> websocket(Prepared, WsSink) override { return nullptr; }
    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override { ++clears; }
    void clear_cache() override {}

    // Tests of a hand-driven transport call this at their end to break the cycle.
    void forget_sinks()
    {
        std::lock_guard lock(m_mutex);
        for (auto& s : started)
            s.sink = nullptr;
    }

    std::vector<Started> started;
    int clears = 0;

private:
    Capabilities m_caps;
    Script m_script;
    std::mutex m_mutex;
};

// Forgets a hand-driven transport's sinks at the end of a test's scope.
struct ForgetSinks {
    std::shared_ptr<FakeTransport> transport;
    ~ForgetSinks() { transport->forget_sinks(); }
};

// A whole response in events.
inline void respond(EventSink& sink, std::uint16_t status, Headers headers, std::string body = {}, std::string url = {})
{
    sink(event::Head { body.size(), std::move(headers), std::move(url), status });
    if (!body.empty())
        sink(event::Data { Bytes(body.begin(), body.end()) });
    sink(event::Complete {});
}

inline Capabilities simulation_caps()
{
    Capabilities c;
    c.streaming = c.upload_streaming = c.upload_progress = c.manual_redirects = true;
    c.websockets = c.websocket_ping = c.websocket_headers = true;
    return c;
}

} // namespace zub_part_http::testing
