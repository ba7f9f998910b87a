#include <zub_part_http/client.hpp>

#include <atomic>

#include "collect.hpp"
#include "flight.hpp"
#include "platform.hpp"
#include "soup_transport.hpp"

namespace zub_part_http {

namespace {

std::atomic<PlatformTransportFactory> g_platform_factory { soup_transport };

const char* flag(bool b) { return b ? "true" : "false"; }

} // namespace

void set_platform_transport_factory(PlatformTransportFactory factory) { g_platform_factory.store(factory); }
PlatformTransportFactory platform_transport_factory() { return g_platform_factory.load(); }

Capabilities Capabilities::all()
{
    return { true, true, true, true, true, true, true, true, true, true, true, true, true, true, true };
}

std::string Capabilities::debug_text() const
{
    std::string out = "Capabilities { ";
    const std::pair<const char*, bool> fields[] = {
        { "streaming", streaming },
        { "upload_streaming", upload_streaming },
        { "upload_progress", upload_progress },
        { "manual_redirects", manual_redirects },
        { "auth_questions", auth_questions },
        { "native_auth_schemes", native_auth_schemes },
        { "server_trust", server_trust },
        { "client_identity", client_identity },
        { "platform_cookies", platform_cookies },
        { "platform_cache", platform_cache },
        { "metrics", metrics },
        { "websockets", websockets },
        { "websocket_ping", websocket_ping },
        { "websocket_headers", websocket_headers },
        { "wait_for_connectivity", wait_for_connectivity },
    };
    for (std::size_t i = 0; i < std::size(fields); ++i)
        out += std::string(i ? ", " : "") + fields[i].first + ": " + flag(fields[i].second);
    return out + " }";
}

std::string Cache::debug_text() const
{
    if (kind == Kind::Off)
        return "Off";
    return "Platform { memory: " + std::to_string(memory) + ", disk: " + std::to_string(disk) + " }";
}

std::string CookiePolicy::debug_text() const
{
    switch (kind) {
    case Kind::Platform: return "Platform";
    case Kind::Off: return "Off";
    case Kind::Jar: return "Jar(CookieJar { .. })";
    }
    return {};
}

std::string Redirects::debug_text() const
{
    return kind == Kind::Never ? "Never" : "Follow(" + std::to_string(limit) + ")";
}

std::string Identity::debug_text() const
{
    return "Identity { pkcs12_bytes: " + std::to_string(pkcs12 ? pkcs12->size() : 0) + ", .. }";
}

ReplyGrip::ReplyGrip(ReplyGrip&& other) noexcept
    : m_flight(std::move(other.m_flight)), m_id(other.m_id), m_answered(other.m_answered)
{
    other.m_answered = true;
}

ReplyGrip::~ReplyGrip()
{
    if (!m_answered)
        answer(QuestionResolution::of(QuestionResolution::Kind::Default));
}

void ReplyGrip::answer(QuestionResolution resolution)
{
    if (m_answered)
        return;
    m_answered = true;
    if (auto flight = m_flight.lock())
        flight->resolve(m_id, std::move(resolution));
}

namespace {

// What a client without any transport gets: every exchange is refused.
class NoTransport final : public Transport {
public:
    Capabilities capabilities() const override { return {}; }
    std::shared_ptr<Transfer> start(Prepared, EventSink sink) override
    {
        sink(event::Failed { HttpError::unsupported() });
        return nullptr;
    }
    std::shared_ptr<Socket> websocket(Prepared, WsSink sink) override
    {
        sink(ws_event::Failed { HttpError::unsupported() });
        return std::make_shared<NoSocket>();
    }
    std::vector<Cookie> cookies() const override { return {}; }
    void clear_cookies() override {}
    void clear_cache() override {}
};

} // namespace

std::shared_ptr<Transport> make_platform_transport(const TransportConfig& config)
{
    std::shared_ptr<Transport> transport;
    if (PlatformTransportFactory factory = g_platform_factory.load())
        transport = factory(config);
    if (!transport)
        transport = std::make_shared<NoTransport>();
    return transport;
}

ClientBuilder& ClientBuilder::header(std::string name, std::string value)
{
    m_headers.emplace_back(std::move(name), std::move(value));
    return *this;
}
ClientBuilder& ClientBuilder::cookies(CookiePolicy policy)
{
    m_cookies = std::move(policy);
    return *this;
}
ClientBuilder& ClientBuilder::trust(Trust trust)
{
    m_trust = std::move(trust);
    return *this;
}
ClientBuilder& ClientBuilder::identity(Identity identity)
{
    m_identity = std::move(identity);
    return *this;
}
ClientBuilder& ClientBuilder::cache(Cache cache)
{
    m_cache = cache;
    return *this;
}
ClientBuilder& ClientBuilder::redirects(Redirects redirects)
{
    m_redirects = redirects;
    return *this;
}
ClientBuilder& ClientBuilder::max_connections_per_host(std::uint32_t n)
{
    m_max_connections = n;
    return *this;
}
ClientBuilder& ClientBuilder::request_timeout(std::chrono::milliseconds t)
{
    m_request_timeout = t;
    return *this;
}
ClientBuilder& ClientBuilder::question_timeout(std::chrono::milliseconds t)
{
    m_question_timeout = t;
    return *this;
}
ClientBuilder& ClientBuilder::total_timeout(std::chrono::milliseconds t)
{
    m_total_timeout = t;
    return *this;
}
ClientBuilder& ClientBuilder::body_limit(std::size_t bytes)
{
    m_body_limit = bytes;
    return *this;
}
ClientBuilder& ClientBuilder::on_redirect(RedirectHook hook)
{
    m_on_redirect = std::move(hook);
    return *this;
}
ClientBuilder& ClientBuilder::on_challenge(ChallengeHook hook)
{
    m_on_challenge = std::move(hook);
    return *this;
}
ClientBuilder& ClientBuilder::on_server_trust(TrustHook hook)
{
    m_on_server_trust = std::move(hook);
    return *this;
}
ClientBuilder& ClientBuilder::transport(std::shared_ptr<Transport> transport)
{
    m_transport = std::move(transport);
    return *this;
}
ClientBuilder& ClientBuilder::session(Session session)
{
    m_session = std::move(session);
    return *this;
}
ClientBuilder& ClientBuilder::wait_for_connectivity(bool on)
{
    m_wait_for_connectivity = on;
    return *this;
}

std::string ClientBuilder::debug_text() const
{
    return "ClientBuilder { redirects: " + m_redirects.debug_text() + ", cookies: " + m_cookies.debug_text()
        + ", cache: " + m_cache.debug_text() + ", .. }";
}

Client ClientBuilder::build() const
{
    Capabilities build_caps = m_transport ? m_transport->capabilities() : Capabilities::all();
    CookiePolicy policy = m_cookies;
    if (policy.kind == CookiePolicy::Kind::Platform && !build_caps.platform_cookies)
        policy = CookiePolicy::new_jar();

    auto inner = std::make_shared<ClientInner>();
    TransportConfig& config = inner->config;
    if (m_cache.kind == Cache::Kind::Platform)
        config.cache = std::pair { m_cache.memory, m_cache.disk };
    config.identity = m_identity;
    config.redirects = m_redirects;
    config.max_connections_per_host = m_max_connections;
    config.request_timeout = m_request_timeout;
    config.total_timeout = m_total_timeout;
    config.platform_cookies = policy.kind == CookiePolicy::Kind::Platform;
    config.ask_challenges = m_on_challenge.has_value();
    config.ask_server_trust = m_on_server_trust.has_value() || !m_trust.empty();
    config.wait_for_connectivity = m_wait_for_connectivity;

    inner->transport_slot = std::make_shared<TransportSlot>();
    if (m_transport) {
        inner->transport = m_transport;
    } else {
        // The session's provider transport fills the slot on the client's
        // first use and serves the later ones: a client made at start and
        // used later costs no transport (nor the thread a platform transport
        // runs) until then.
        inner->session = m_session ? *m_session : Session::global();
    }

    inner->fallback_jar = CookiePolicy::new_jar();
    inner->cookies = policy;
    inner->trust = m_trust;
    inner->headers = m_headers;
    inner->redirects = m_redirects;
    inner->request_timeout = m_request_timeout;
    inner->question_timeout = m_question_timeout;
    inner->total_timeout = m_total_timeout;
    inner->body_limit = m_body_limit;
    inner->auth_mutex = std::make_shared<std::mutex>();
    inner->auth_memory = std::make_shared<std::vector<RememberedCredential>>();
    inner->on_redirect = m_on_redirect;
    inner->on_challenge = m_on_challenge;
    inner->on_server_trust = m_on_server_trust;
    inner->identity = m_identity;
    if (inner->transport)
        inner->capabilities = inner->transport->capabilities();
    return Client(std::move(inner));
}

std::shared_ptr<Transport> ClientInner::provider_transport() const
{
    return session ? session->provider_transport(config, *transport_slot) : transport;
}

std::shared_ptr<ClientInner> ClientInner::snapshot(const Request& request) const
{
    auto copy = std::make_shared<ClientInner>(*this);
    if (session) {
        Resolved resolved = session->resolve(config, *transport_slot, request.url, method_name(request.method));
        copy->transport = std::move(resolved.transport);
        copy->clock = std::move(resolved.clock);
    } else {
        // An injected simulation still drives the time limits on its own clock.
        if (!copy->clock)
            copy->clock = transport->clock();
        copy->transport = Session::global().observe(transport);
    }
    copy->capabilities = copy->transport->capabilities();
    if (copy->cookies.kind == CookiePolicy::Kind::Platform && !copy->capabilities.platform_cookies)
        copy->cookies = fallback_jar;
    return copy;
}

Client Client::default_client() { return ClientBuilder().build(); }

Sending Client::send_future(Request request) const
{
    auto [deliver, receiver] = zub_async::oneshot<StreamingResult>();
    auto sender = std::make_shared<zub_async::Deliver<StreamingResult>>(std::move(deliver));
    auto flight = Flight::start(*m_inner, std::move(request), [sender](StreamingResult r) { std::move(*sender).send(std::move(r)); });
    return Sending(std::move(flight), std::move(receiver));
}

std::shared_ptr<Flight> start_collecting(const ClientInner& client, Request request, std::optional<std::size_t> limit,
                                         zub_base::UniqueFunction<void(ResponseResult)> deliver)
{
    auto shared = std::make_shared<zub_base::UniqueFunction<void(ResponseResult)>>(std::move(deliver));
    CollectLimit bound { limit, request.method == Method::Head };
    return Flight::start(client, std::move(request), [shared, bound](StreamingResult r) {
        if (r.is_error()) {
            (*shared)(zub_base::Err { r.error() });
            return;
        }
        Streaming streaming = std::move(r).value();
        Head head = streaming.head();
        collect(std::move(head), std::move(streaming).into_body(), bound,
                [shared](ResponseResult response) { (*shared)(std::move(response)); });
    });
}

namespace {

Fetching collecting_future(const ClientInner& client, Request request, std::optional<std::size_t> limit)
{
    auto [deliver, receiver] = zub_async::oneshot<ResponseResult>();
    auto sender = std::make_shared<zub_async::Deliver<ResponseResult>>(std::move(deliver));
    auto flight = start_collecting(client, std::move(request), limit,
                                   [sender](ResponseResult r) { std::move(*sender).send(std::move(r)); });
    return Fetching(std::move(flight), std::move(receiver));
}

} // namespace

Fetching Client::fetch_future(Request request) const
{
    return collecting_future(*m_inner, std::move(request), m_inner->body_limit);
}

Fetching Client::fetch_limited_future(Request request, std::size_t limit) const
{
    return collecting_future(*m_inner, std::move(request), limit);
}

zub_base::UniqueFunction<void()> Client::fetch_cancellable(Request request, FetchCallback callback) const
{
    auto flight = start_collecting(*m_inner, std::move(request), m_inner->body_limit, std::move(callback));
    return [flight] { flight->cancel(); };
}

Capabilities Client::capabilities() const { return m_inner->provider_transport()->capabilities(); }

std::vector<Cookie> Client::cookies() const
{
    switch (m_inner->cookies.kind) {
    case CookiePolicy::Kind::Jar: return m_inner->cookies.jar->cookies();
    case CookiePolicy::Kind::Off: return {};
    case CookiePolicy::Kind::Platform: {
        auto transport = m_inner->provider_transport();
        if (transport->capabilities().platform_cookies)
            return transport->cookies();
        return m_inner->fallback_jar.jar->cookies();
    }
    }
    return {};
}

void Client::clear_cookies() const
{
    switch (m_inner->cookies.kind) {
    case CookiePolicy::Kind::Jar: m_inner->cookies.jar->clear(); break;
    case CookiePolicy::Kind::Off: break;
    case CookiePolicy::Kind::Platform:
        m_inner->provider_transport()->clear_cookies();
        m_inner->fallback_jar.jar->clear();
        break;
    }
}

void Client::clear_cache() const { m_inner->provider_transport()->clear_cache(); }

std::string Client::debug_text() const
{
    return "Client { capabilities: " + capabilities().debug_text() + ", redirects: " + m_inner->redirects.debug_text()
        + ", cookies: " + m_inner->cookies.debug_text() + ", .. }";
}

} // namespace zub_part_http
