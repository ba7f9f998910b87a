#include <zub_part_http/statistics.hpp>

#include <atomic>

#include <zub_base/saturate.hpp>

namespace zub_part_http {

std::uint64_t expected_upload(const PreparedBody& body)
{
    if (const auto* bytes = std::get_if<std::shared_ptr<const Bytes>>(&body.value))
        return (*bytes)->size();
    if (const auto* file = std::get_if<PreparedBody::File>(&body.value))
        return file->length;
    if (const auto* stream = std::get_if<PreparedBody::Stream>(&body.value))
        return stream->length.value_or(0);
    return 0;
}

Statistics Statistics::global() { return statistics::global()->snapshot(); }

namespace statistics {

namespace {

std::atomic<std::uint64_t> g_next_id { 1 };

std::chrono::nanoseconds since(std::chrono::nanoseconds start)
{
    auto d = now() - start;
    return d < std::chrono::nanoseconds(0) ? std::chrono::nanoseconds(0) : d;
}

void add_bytes(Statistics& s, std::uint64_t sent, std::uint64_t received, bool simulated)
{
    s.bytes_sent = zub_base::saturating_add(s.bytes_sent, sent);
    s.bytes_received = zub_base::saturating_add(s.bytes_received, received);
    if (simulated) {
        s.simulated_bytes_sent = zub_base::saturating_add(s.simulated_bytes_sent, sent);
        s.simulated_bytes_received = zub_base::saturating_add(s.simulated_bytes_received, received);
    }
}

void add_end(Statistics& s, bool failed)
{
    if (s.active > 0)
        --s.active;
    ++(failed ? s.failed : s.completed);
}

} // namespace

std::chrono::nanoseconds now()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - start;
}

Store::Store() : m_created(now()) {}

Statistics Store::snapshot() const
{
    std::lock_guard lock(m_mutex);
    Statistics s = m_totals;
    s.elapsed = since(m_created);
    return s;
}

std::vector<TransferStatistics> Store::transfers() const
{
    std::vector<std::shared_ptr<Record>> records;
    {
        std::lock_guard lock(m_mutex);
        records.assign(m_recent.begin(), m_recent.end());
    }
    std::vector<TransferStatistics> out;
    out.reserve(records.size());
    for (const auto& r : records) {
        std::lock_guard lock(r->mutex);
        TransferStatistics t { r->id, r->method, r->url, r->simulated, r->error, r->totals };
        if (!r->finished)
            t.totals.elapsed = since(r->started_at);
        out.push_back(std::move(t));
    }
    return out;
}

const std::shared_ptr<Store>& global()
{
    // Leaked on purpose: transport threads may meter during static destruction.
    static const auto* store = new std::shared_ptr<Store>(std::make_shared<Store>());
    return *store;
}

Meter::Meter(std::shared_ptr<Record> record, std::shared_ptr<Store> store)
    : m_record(std::move(record)), m_store(std::move(store))
{
}

namespace {

// The stores a meter feeds: its session's, then the process-wide one (once,
// should a session share it).
template <class F>
void for_each_store(const std::shared_ptr<Store>& session, F&& f)
{
    const auto& process = global();
    if (session)
        f(*session);
    if (process != session)
        f(*process);
}

} // namespace

std::shared_ptr<Meter> Meter::create(std::shared_ptr<Store> store, const Prepared& prepared, bool simulated)
{
    auto record = std::make_shared<Record>();
    record->started_at = now();
    record->id = g_next_id.fetch_add(1);
    record->method = prepared.method;
    record->url = prepared.url;
    record->simulated = simulated;
    record->totals.started = 1;
    record->totals.active = 1;
    for_each_store(store, [&](Store& s) {
        std::lock_guard lock(s.m_mutex);
        ++s.m_totals.started;
        ++s.m_totals.active;
        s.m_recent.push_back(record);
        if (s.m_recent.size() > Store::RECENT)
            s.m_recent.pop_front();
    });
    return std::make_shared<Meter>(std::move(record), std::move(store));
}

void Meter::bytes(std::uint64_t sent, std::uint64_t received)
{
    std::lock_guard record_lock(m_record->mutex);
    if (m_record->finished)
        return;
    bool simulated = m_record->simulated;
    add_bytes(m_record->totals, sent, received, simulated);
    for_each_store(m_store, [&](Store& s) {
        std::lock_guard lock(s.m_mutex);
        add_bytes(s.m_totals, sent, received, simulated);
    });
}

void Meter::end(std::optional<std::string> error)
{
    std::lock_guard record_lock(m_record->mutex);
    if (m_record->finished)
        return;
    m_record->finished = true;
    m_record->totals.elapsed = since(m_record->started_at);
    bool failed = error.has_value();
    m_record->error = std::move(error);
    add_end(m_record->totals, failed);
    for_each_store(m_store, [&](Store& s) {
        std::lock_guard lock(s.m_mutex);
        add_end(s.m_totals, failed);
    });
}

std::uint64_t Meter::sent() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->totals.bytes_sent;
}

} // namespace statistics

namespace {

using statistics::Meter;

// Adds what the record has not yet counted of `total`.
void count_sent_up_to(Meter& meter, std::uint64_t total)
{
    std::uint64_t sent = meter.sent();
    if (total > sent)
        meter.bytes(total - sent, 0);
}

class ObservedTransfer final : public Transfer {
public:
    ObservedTransfer(std::shared_ptr<Transfer> inner, std::shared_ptr<Meter> meter)
        : m_inner(std::move(inner)), m_meter(std::move(meter))
    {
    }
    void demand(std::uint32_t count) override
    {
        if (m_inner)
            m_inner->demand(count);
    }
    void answer(std::uint64_t id, Answer answer) override
    {
        if (m_inner)
            m_inner->answer(id, std::move(answer));
    }
    void cancel() override
    {
        m_meter->end(std::string("cancelled"));
        if (m_inner)
            m_inner->cancel();
    }

private:
    std::shared_ptr<Transfer> m_inner;
    std::shared_ptr<Meter> m_meter;
};

class ObservedSocket final : public Socket {
public:
    ObservedSocket(std::shared_ptr<Socket> inner, std::shared_ptr<Meter> meter)
        : m_inner(std::move(inner)), m_meter(std::move(meter))
    {
    }
    void send(WsMessage message, WsCompletion done) override
    {
        if (!m_inner) {
            done(HttpError::message("socket is closed"));
            return;
        }
        std::uint64_t length = message.payload_length();
        m_inner->send(std::move(message), [meter = m_meter, length, done = std::move(done)](std::optional<HttpError> result) mutable {
            if (!result)
                meter->bytes(length, 0);
            done(std::move(result));
        });
    }
    void ping(WsCompletion done) override
    {
        if (!m_inner) {
            done(HttpError::message("socket is closed"));
            return;
        }
        m_inner->ping(std::move(done));
    }
    void close(std::uint16_t code, std::string reason) override
    {
        m_meter->end(std::nullopt);
        if (m_inner)
            m_inner->close(code, std::move(reason));
    }
    void demand(std::uint32_t count) override
    {
        if (m_inner)
            m_inner->demand(count);
    }

private:
    std::shared_ptr<Socket> m_inner;
    std::shared_ptr<Meter> m_meter;
};

} // namespace

Observed::Observed(std::shared_ptr<Transport> inner, std::shared_ptr<statistics::Store> store, bool simulated)
    : m_inner(std::move(inner)), m_store(std::move(store)), m_simulated(simulated)
{
}

Capabilities Observed::capabilities() const { return m_inner->capabilities(); }
std::vector<Cookie> Observed::cookies() const { return m_inner->cookies(); }
void Observed::clear_cookies() { m_inner->clear_cookies(); }
void Observed::clear_cache() { m_inner->clear_cache(); }
std::shared_ptr<Clock> Observed::clock() const { return m_inner->clock(); }

std::shared_ptr<Transfer> Observed::start(Prepared prepared, EventSink sink)
{
    auto meter = Meter::create(m_store, prepared, m_simulated);
    std::uint64_t expected = m_inner->capabilities().upload_progress ? 0 : expected_upload(prepared.body);
    EventSink metered = [meter, expected, sink = std::move(sink)](Event event) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, event::Head>)
                    count_sent_up_to(*meter, expected);
                else if constexpr (std::is_same_v<E, event::Data>)
                    meter->bytes(0, e.bytes.size());
                else if constexpr (std::is_same_v<E, event::UploadProgress>)
                    count_sent_up_to(*meter, e.sent);
                else if constexpr (std::is_same_v<E, event::Complete>)
                    meter->end(std::nullopt);
                else if constexpr (std::is_same_v<E, event::Failed>)
                    meter->end(e.error.to_string());
            },
            event);
        sink(std::move(event));
    };
    auto inner = m_inner->start(std::move(prepared), std::move(metered));
    return std::make_shared<ObservedTransfer>(std::move(inner), std::move(meter));
}

std::shared_ptr<Socket> Observed::websocket(Prepared prepared, WsSink sink)
{
    auto meter = Meter::create(m_store, prepared, m_simulated);
    WsSink metered = [meter, sink = std::move(sink)](WsEvent event) {
        if (const auto* m = std::get_if<ws_event::Message>(&event))
            meter->bytes(0, m->message.payload_length());
        else if (std::holds_alternative<ws_event::Closed>(event))
            meter->end(std::nullopt);
        else if (const auto* f = std::get_if<ws_event::Failed>(&event))
            meter->end(f->error.to_string());
        sink(std::move(event));
    };
    auto inner = m_inner->websocket(std::move(prepared), std::move(metered));
    return std::make_shared<ObservedSocket>(std::move(inner), std::move(meter));
}

} // namespace zub_part_http
