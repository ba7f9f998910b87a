#include <zub_part_http/simulation.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include <zub_async/timer.hpp>

namespace zub_part_http {

using namespace std::chrono_literals;

namespace {

const HttpError& simulated_failure()
{
    static const HttpError error = HttpError::message("simulated connection failure");
    return error;
}

std::chrono::steady_clock::time_point process_start()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? UINT32_MAX : out;
}

} // namespace

std::chrono::nanoseconds transmission_delay(std::optional<std::uint64_t> bandwidth, std::uint64_t bytes)
{
    if (!bandwidth)
        return 0ns;
    double rate = static_cast<double>(std::max<std::uint64_t>(*bandwidth, 1));
    double seconds = static_cast<double>(bytes) / rate;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

Reply Reply::of(std::uint16_t status, std::string_view body)
{
    Reply r;
    r.status = status;
    for (std::size_t at = 0; at < body.size(); at += 16384) {
        std::string_view part = body.substr(at, 16384);
        r.chunks.emplace_back(part.begin(), part.end());
    }
    return r;
}

// ---- Clocks ----

void RealClock::schedule(std::chrono::nanoseconds delay, zub_base::UniqueFunction<void()> job)
{
    zub_async::schedule(delay, std::move(job));
}

std::chrono::nanoseconds RealClock::now() const { return std::chrono::steady_clock::now() - process_start(); }

void ManualClock::schedule(std::chrono::nanoseconds delay, zub_base::UniqueFunction<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_timers.push_back({ m_now + std::max(delay, 0ns), m_next++, std::move(job) });
}

std::chrono::nanoseconds ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::advance(std::chrono::nanoseconds by)
{
    std::unique_lock lock(m_mutex);
    auto target = m_now + by;
    for (;;) {
        auto due = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (due == m_timers.end() || due->due > target) {
            m_now = target;
            return;
        }
        Timer timer = std::move(*due);
        m_timers.erase(due);
        m_now = timer.due;
        lock.unlock();
        timer.job();
        lock.lock();
    }
}

// ---- The simulation record ----

struct SocketRule {
    Matcher matcher;
    MessageHandler handler;
};

struct SimulationState {
    std::shared_ptr<Clock> clock;
    mutable std::mutex mutex;
    Conditions conditions;
    std::vector<std::pair<Matcher, Responder>> rules;
    std::vector<SocketRule> socket_rules;
    std::deque<RequestRecord> log;
    std::map<std::string, std::uint64_t, std::less<>> counts;
    bool strict = true;
};

Simulation::Simulation() : Simulation(std::make_shared<RealClock>()) {}

Simulation::Simulation(std::shared_ptr<Clock> clock) : m_state(std::make_shared<SimulationState>())
{
    m_state->clock = std::move(clock);
}

Simulation& Simulation::handle(Matcher matcher, Responder responder)
{
    std::lock_guard lock(m_state->mutex);
    m_state->rules.emplace_back(std::move(matcher), std::move(responder));
    return *this;
}

Simulation& Simulation::websocket(Matcher matcher, MessageHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->socket_rules.push_back({ std::move(matcher), std::move(handler) });
    return *this;
}

Simulation& Simulation::websocket_echo(std::string url)
{
    return websocket([url](std::string_view, std::string_view u) { return u == url; },
                     [](const WsMessage& m) -> zub_base::Result<WsMessage, HttpError> { return m; });
}

void Simulation::set_strict(bool strict)
{
    std::lock_guard lock(m_state->mutex);
    m_state->strict = strict;
}

Conditions Simulation::conditions() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->conditions;
}

void Simulation::set_conditions(Conditions conditions)
{
    if (!std::isfinite(conditions.failure_rate) || conditions.failure_rate < 0)
        conditions.failure_rate = 0;
    else if (conditions.failure_rate > 1)
        conditions.failure_rate = 1;
    std::lock_guard lock(m_state->mutex);
    m_state->conditions = conditions;
}

std::vector<RequestRecord> Simulation::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return { m_state->log.begin(), m_state->log.end() };
}

std::uint64_t Simulation::request_count(std::string_view method, std::string_view url) const
{
    std::string key = std::string(method) + " " + std::string(url);
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->counts.find(key);
    return it == m_state->counts.end() ? 0 : it->second;
}

bool Simulation::intercepts(std::string_view method, std::string_view url) const
{
    std::vector<Matcher> matchers;
    bool strict;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& r : m_state->rules)
            matchers.push_back(r.first);
        for (const auto& r : m_state->socket_rules)
            matchers.push_back(r.matcher);
        strict = m_state->strict;
    }
    if (strict)
        return true;
    return std::any_of(matchers.begin(), matchers.end(), [&](const Matcher& m) { return m(method, url); });
}

const std::shared_ptr<Clock>& Simulation::clock() const { return m_state->clock; }

bool Simulation::fault(std::string_view method, std::string_view url) const
{
    std::string key = std::string(method) + " " + std::string(url);
    std::lock_guard lock(m_state->mutex);
    std::uint64_t count = ++m_state->counts[key];
    bool faulted = m_state->conditions.offline;
    if (!faulted) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (char c : key) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
        std::uint64_t z = h ^ m_state->conditions.seed ^ (count * 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        double u = static_cast<double>(z >> 11) / 9007199254740992.0;
        faulted = u < m_state->conditions.failure_rate;
    }
    m_state->log.push_back({ std::string(method), std::string(url), count, faulted });
    if (m_state->log.size() > 256)
        m_state->log.pop_front();
    return faulted;
}

// ---- Simulated HTTP exchanges ----

namespace {

class SimTransfer final : public Transfer, public std::enable_shared_from_this<SimTransfer> {
public:
    SimTransfer(Simulation sim, EventSink sink, std::string url, std::chrono::nanoseconds timeout, std::uint64_t upload,
                zub_base::Result<Reply, HttpError> outcome)
        : m_sim(std::move(sim)), m_sink(std::move(sink)), m_url(std::move(url)), m_timeout(timeout), m_upload(upload)
    {
        m_outcome.emplace(std::move(outcome));
        m_last_activity = m_sim.clock()->now();
    }

    void demand(std::uint32_t count) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_demand = saturating_add(m_demand, count);
        }
        kick();
    }
    void answer(std::uint64_t, Answer) override {}
    void cancel() override { finish(HttpError::cancelled()); }

    void schedule_delivery(std::chrono::nanoseconds delay)
    {
        std::weak_ptr<SimTransfer> weak = weak_from_this();
        m_sim.clock()->schedule(delay, [weak] {
            if (auto t = weak.lock())
                t->deliver();
        });
    }

    void watch(std::chrono::nanoseconds after)
    {
        std::weak_ptr<SimTransfer> weak = weak_from_this();
        m_sim.clock()->schedule(after, [weak] {
            if (auto t = weak.lock())
                t->check_idle();
        });
    }

private:
    void deliver()
    {
        Conditions c = m_sim.conditions();
        {
            std::lock_guard lock(m_mutex);
            if (m_done)
                return;
        }
        if (c.offline) {
            finish(simulated_failure());
            return;
        }
        if (c.stalled) {
            schedule_delivery(10ms);
            return;
        }
        std::optional<Event> event;
        bool progress_first = false;
        {
            std::lock_guard lock(m_mutex);
            m_pending = false;
            if (m_outcome) {
                auto outcome = std::move(*m_outcome);
                m_outcome.reset();
                if (outcome.is_error()) {
                    m_done = true;
                    event = event::Failed { outcome.error() };
                } else {
                    Reply reply = std::move(outcome).value();
                    m_fail_after = reply.fail_after;
                    if (m_fail_after == std::uint64_t { 0 }) {
                        m_done = true;
                        event = event::Failed { simulated_failure() };
                    } else {
                        std::uint64_t length = 0;
                        for (auto& chunk : reply.chunks) {
                            length += chunk.size();
                            m_chunks.push_back(std::move(chunk));
                        }
                        m_head_sent = true;
                        event = event::Head { length, std::move(reply.headers), m_url, reply.status };
                        progress_first = m_upload != 0;
                    }
                }
            } else if (m_fail_after && *m_fail_after == m_delivered) {
                m_done = true;
                m_chunks.clear();
                event = event::Failed { simulated_failure() };
            } else if (!m_chunks.empty()) {
                if (m_demand == 0)
                    return;
                --m_demand;
                ++m_delivered;
                event = event::Data { std::move(m_chunks.front()) };
                m_chunks.pop_front();
            } else {
                m_done = true;
                event = event::Complete {};
            }
        }
        if (progress_first)
            m_sink(event::UploadProgress { m_upload, m_upload });
        {
            std::lock_guard lock(m_mutex);
            m_last_activity = m_sim.clock()->now();
        }
        m_sink(std::move(*event));
        kick();
    }

    void kick()
    {
        auto bandwidth = m_sim.conditions().bandwidth;
        std::chrono::nanoseconds delay { 0 };
        {
            std::lock_guard lock(m_mutex);
            if (m_done || m_pending || !m_head_sent)
                return;
            if (!m_chunks.empty() && m_demand == 0)
                return;
            m_pending = true;
            if (!m_chunks.empty())
                delay = transmission_delay(bandwidth, m_chunks.front().size());
        }
        schedule_delivery(delay);
    }

    void finish(HttpError error)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_done)
                return;
            m_done = true;
            m_chunks.clear();
            m_outcome.reset();
        }
        m_sink(event::Failed { std::move(error) });
    }

    void check_idle()
    {
        std::chrono::nanoseconds idle;
        {
            std::lock_guard lock(m_mutex);
            if (m_done)
                return;
            idle = std::max(m_sim.clock()->now() - m_last_activity, std::chrono::nanoseconds(0));
        }
        if (idle >= m_timeout)
            finish(HttpError::timed_out());
        else
            watch(m_timeout - idle);
    }

    Simulation m_sim;
    EventSink m_sink;
    std::string m_url;
    std::chrono::nanoseconds m_timeout;
    std::uint64_t m_upload;

    std::mutex m_mutex;
    std::optional<std::uint64_t> m_fail_after;
    std::optional<zub_base::Result<Reply, HttpError>> m_outcome;
    std::deque<Bytes> m_chunks;
    std::chrono::nanoseconds m_last_activity { 0 };
    std::uint64_t m_delivered = 0;
    std::uint32_t m_demand = 0;
    bool m_head_sent = false;
    bool m_done = false;
    bool m_pending = true;
};

// ---- Simulated WebSockets ----

class SimSocket final : public Socket, public std::enable_shared_from_this<SimSocket> {
public:
    SimSocket(Simulation sim, WsSink sink, std::string url, std::optional<MessageHandler> handler, bool faulted)
        : m_sim(std::move(sim)), m_sink(std::move(sink)), m_url(std::move(url)), m_handler(std::move(handler)), m_faulted(faulted)
    {
    }

    void schedule_open(std::chrono::nanoseconds delay, std::chrono::nanoseconds deadline, std::optional<std::string> protocol)
    {
        std::weak_ptr<SimSocket> weak = weak_from_this();
        m_sim.clock()->schedule(delay, [weak, deadline, protocol] {
            if (auto s = weak.lock())
                s->open(deadline, protocol);
        });
    }

    void send(WsMessage message, WsCompletion done) override
    {
        if (is_closed()) {
            done(HttpError::cancelled());
            return;
        }
        if (m_sim.fault("WS-SEND", m_url)) {
            fail(simulated_failure());
            done(simulated_failure());
            return;
        }
        if (!m_handler) {
            fail(HttpError::unsupported());
            done(HttpError::unsupported());
            return;
        }
        auto answer = (*m_handler)(message);
        if (answer.is_error()) {
            fail(answer.error());
            done(answer.error());
            return;
        }
        WsMessage reply = std::move(answer).value();
        if (reply.kind == WsMessage::Kind::Close) {
            close(reply.code, reply.reason);
            done(std::nullopt);
            return;
        }
        bool queued = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_inbox.size() < 64) {
                m_inbox.push_back(std::move(reply));
                queued = true;
            }
        }
        if (!queued) {
            done(HttpError::message("simulated WebSocket queue full"));
            return;
        }
        done(std::nullopt);
        kick();
    }

    void ping(WsCompletion done) override { done(is_closed() ? std::optional<HttpError>(HttpError::cancelled()) : std::nullopt); }

    void close(std::uint16_t code, std::string reason) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_closed = true;
            m_inbox.clear();
        }
        m_sink(ws_event::Closed { code, std::move(reason) });
    }

    void demand(std::uint32_t count) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_demand = saturating_add(m_demand, count);
        }
        kick();
    }

private:
    bool is_closed()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    void open(std::chrono::nanoseconds deadline, std::optional<std::string> protocol)
    {
        if (is_closed())
            return;
        Conditions c = m_sim.conditions();
        if (!(m_sim.clock()->now() < deadline))
            fail(HttpError::timed_out());
        else if (c.offline || m_faulted || !m_handler)
            fail(simulated_failure());
        else if (c.stalled)
            schedule_open(10ms, deadline, protocol);
        else
            m_sink(ws_event::Opened { protocol });
    }

    void fail(HttpError error)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_closed = true;
            m_inbox.clear();
        }
        m_sink(ws_event::Failed { std::move(error) });
    }

    void kick()
    {
        std::chrono::nanoseconds delay;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed || m_pending || m_demand == 0 || m_inbox.empty())
                return;
            m_pending = true;
            delay = transmission_delay(m_sim.conditions().bandwidth, m_inbox.front().payload_length());
        }
        std::weak_ptr<SimSocket> weak = weak_from_this();
        m_sim.clock()->schedule(delay, [weak] {
            if (auto s = weak.lock())
                s->deliver();
        });
    }

    void deliver()
    {
        Conditions c = m_sim.conditions();
        if (c.offline) {
            fail(simulated_failure());
            return;
        }
        if (c.stalled) {
            std::weak_ptr<SimSocket> weak = weak_from_this();
            m_sim.clock()->schedule(10ms, [weak] {
                if (auto s = weak.lock())
                    s->deliver();
            });
            return;
        }
        std::optional<WsMessage> message;
        {
            std::lock_guard lock(m_mutex);
            m_pending = false;
            if (m_closed || m_demand == 0)
                return;
            --m_demand;
            if (!m_inbox.empty()) {
                message = std::move(m_inbox.front());
                m_inbox.pop_front();
            }
        }
        if (message)
            m_sink(ws_event::Message { std::move(*message) });
        kick();
    }

    Simulation m_sim;
    WsSink m_sink;
    std::string m_url;
    std::optional<MessageHandler> m_handler;
    bool m_faulted;

    std::mutex m_mutex;
    std::deque<WsMessage> m_inbox;
    std::uint32_t m_demand = 0;
    bool m_closed = false;
    bool m_pending = false;
};

class SimulationTransport final : public Transport {
public:
    explicit SimulationTransport(Simulation sim, std::shared_ptr<SimulationState> state) : m_sim(std::move(sim)), m_state(std::move(state)) {}

    Capabilities capabilities() const override
    {
        Capabilities c;
        c.streaming = c.upload_streaming = c.upload_progress = c.manual_redirects = true;
        c.websockets = c.websocket_ping = c.websocket_headers = true;
        return c;
    }

    std::shared_ptr<Transfer> start(Prepared prepared, EventSink sink) override
    {
        bool faulted = m_sim.fault(prepared.method, prepared.url);
        std::vector<std::pair<Matcher, Responder>> rules;
        Conditions conditions;
        {
            std::lock_guard lock(m_state->mutex);
            rules = m_state->rules;
            conditions = m_state->conditions;
        }
        std::optional<zub_base::Result<Reply, HttpError>> outcome;
        if (faulted) {
            outcome.emplace(zub_base::Err { simulated_failure() });
        } else {
            for (const auto& [matcher, responder] : rules) {
                if (matcher(prepared.method, prepared.url)) {
                    outcome.emplace(responder(prepared));
                    break;
                }
            }
            if (!outcome)
                outcome.emplace(zub_base::Err { HttpError::message("unexpected HTTP request: " + prepared.url) });
        }
        std::chrono::nanoseconds head_delay { 0 };
        if (outcome->is_ok()) {
            Reply& reply = outcome->value();
            if (prepared.method == "HEAD" || reply.status == 204 || reply.status == 304)
                reply.chunks.clear();
            head_delay = reply.head_delay;
        }
        std::uint64_t upload = expected_upload(prepared.body);
        auto first = conditions.latency + transmission_delay(conditions.bandwidth, upload) + head_delay;
        auto transfer = std::make_shared<SimTransfer>(m_sim, std::move(sink), prepared.url, prepared.timeout, upload,
                                                      std::move(*outcome));
        transfer->schedule_delivery(first);
        transfer->watch(prepared.timeout);
        return transfer;
    }

    std::shared_ptr<Socket> websocket(Prepared prepared, WsSink sink) override
    {
        std::vector<SocketRule> rules;
        {
            std::lock_guard lock(m_state->mutex);
            rules = m_state->socket_rules;
        }
        std::optional<MessageHandler> handler;
        for (const auto& rule : rules)
            if (rule.matcher(prepared.method, prepared.url)) {
                handler = rule.handler;
                break;
            }
        bool faulted = m_sim.fault(prepared.method, prepared.url);
        auto socket = std::make_shared<SimSocket>(m_sim, std::move(sink), prepared.url, std::move(handler), faulted);
        std::optional<std::string> protocol;
        if (!prepared.protocols.empty())
            protocol = prepared.protocols.front();
        auto deadline = m_sim.clock()->now() + std::chrono::nanoseconds(prepared.timeout);
        socket->schedule_open(m_sim.conditions().latency, deadline, protocol);
        return socket;
    }

    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override {}
    void clear_cache() override {}
    std::shared_ptr<Clock> clock() const override { return m_sim.clock(); }

private:
    Simulation m_sim;
    std::shared_ptr<SimulationState> m_state;
};

} // namespace

std::shared_ptr<Transport> Simulation::transport() const { return std::make_shared<SimulationTransport>(*this, m_state); }

} // namespace zub_part_http
