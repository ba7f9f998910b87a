#pragma once

// The framework's HTTP client. It never talks to the network itself: it
// keeps a configuration and finds a Transport, and runs each exchange as a
// flight over it (redirects, cookies, challenges, pins and time limits).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/body.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/transport.hpp>
#include <zub_part_http/websocket.hpp>

namespace zub_part_http {

// The most a client collects of one body unless it is configured otherwise;
// a larger body fails with TooLarge rather than arriving cut short.
inline constexpr std::size_t DEFAULT_BODY_LIMIT = 16 * 1024 * 1024;

struct Cache {
    enum class Kind { Platform, Off };
    Kind kind = Kind::Platform;
    std::uint64_t memory = 8 * 1024 * 1024;
    std::uint64_t disk = 64 * 1024 * 1024;
    static Cache off() { return { Kind::Off, 0, 0 }; }
    std::string debug_text() const;
};

struct CookiePolicy {
    enum class Kind { Platform, Jar, Off };
    Kind kind = Kind::Platform;
    std::shared_ptr<CookieJar> jar;

    static CookiePolicy platform() { return {}; }
    static CookiePolicy off() { return { Kind::Off, nullptr }; }
    // A new in-memory jar.
    static CookiePolicy new_jar() { return { Kind::Jar, std::make_shared<CookieJar>() }; }
    static CookiePolicy with_jar(std::shared_ptr<CookieJar> jar) { return { Kind::Jar, std::move(jar) }; }
    std::string debug_text() const;
};

struct Redirects {
    enum class Kind { Follow, Never };
    Kind kind = Kind::Follow;
    std::uint32_t limit = 10;
    static Redirects follow(std::uint32_t limit) { return { Kind::Follow, limit }; }
    static Redirects never() { return { Kind::Never, 0 }; }
    std::string debug_text() const;
};

// A client TLS identity; its debug form never shows the pass phrase.
struct Identity {
    std::shared_ptr<const Bytes> pkcs12;
    std::string passphrase;
    std::string debug_text() const;
};

struct Hop {
    std::string from;
    std::string to;
    std::string method;
    std::uint32_t count = 0;
    std::uint16_t status = 0;
};

struct Challenge {
    std::string url;
    std::string host;
    std::optional<std::string> realm;
    Scheme scheme;
    std::uint32_t previous_failures = 0;
    std::uint16_t port = 0;
    bool proxy = false;
};

class Flight;

// The resolution of a question, as the flight takes it.
struct QuestionResolution {
    enum class Kind { Default, Follow, Stop, Credentials, Bearer, Cancel, Accept, Reject };
    Kind kind = Kind::Default;
    std::string user;     // Credentials
    std::string password; // Credentials
    std::string token;    // Bearer

    static QuestionResolution of(Kind kind)
    {
        QuestionResolution r;
        r.kind = kind;
        return r;
    }
};

// Answers one question at most once; dropping it unanswered answers Default.
class ReplyGrip {
public:
    ReplyGrip(std::weak_ptr<Flight> flight, std::uint64_t id) : m_flight(std::move(flight)), m_id(id) {}
    ReplyGrip(ReplyGrip&& other) noexcept;
    ReplyGrip& operator=(ReplyGrip&&) = delete;
    ReplyGrip(const ReplyGrip&) = delete;
    ~ReplyGrip();
    void answer(QuestionResolution resolution);

private:
    std::weak_ptr<Flight> m_flight;
    std::uint64_t m_id;
    bool m_answered = false;
};

class RedirectReply {
public:
    explicit RedirectReply(ReplyGrip grip) : m_grip(std::move(grip)) {}
    void follow() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Follow)); }
    void stop() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Stop)); }
    void cancel() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Cancel)); }

private:
    ReplyGrip m_grip;
};

class ChallengeReply {
public:
    explicit ChallengeReply(ReplyGrip grip) : m_grip(std::move(grip)) {}
    void credentials(std::string user, std::string password) &&
    {
        QuestionResolution r = QuestionResolution::of(QuestionResolution::Kind::Credentials);
        r.user = std::move(user);
        r.password = std::move(password);
        m_grip.answer(std::move(r));
    }
    void bearer(std::string token) &&
    {
        QuestionResolution r = QuestionResolution::of(QuestionResolution::Kind::Bearer);
        r.token = std::move(token);
        m_grip.answer(std::move(r));
    }
    void cancel() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Cancel)); }
    void default_handling() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Default)); }

private:
    ReplyGrip m_grip;
};

class TrustReply {
public:
    explicit TrustReply(ReplyGrip grip) : m_grip(std::move(grip)) {}
    void accept() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Accept)); }
    void reject() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Reject)); }
    void default_handling() && { m_grip.answer(QuestionResolution::of(QuestionResolution::Kind::Default)); }

private:
    ReplyGrip m_grip;
};

using RedirectHook = zub_base::SharedFunction<void(Hop, RedirectReply)>;
using ChallengeHook = zub_base::SharedFunction<void(Challenge, ChallengeReply)>;
using TrustHook = zub_base::SharedFunction<void(ServerTrust, TrustReply)>;

struct TransportConfig {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> cache;
    std::optional<Identity> identity;
    Redirects redirects;
    std::optional<std::uint32_t> max_connections_per_host;
    std::chrono::milliseconds request_timeout { 30'000 };
    std::optional<std::chrono::milliseconds> total_timeout;
    bool platform_cookies = false;
    bool ask_challenges = false;
    bool ask_server_trust = false;
    bool wait_for_connectivity = false;
};

// The platform transport's maker, installed by the code that provides it;
// without one, exchanges of clients that inject no transport are refused.
using PlatformTransportFactory = std::shared_ptr<Transport> (*)(const TransportConfig& config);
void set_platform_transport_factory(PlatformTransportFactory factory);
PlatformTransportFactory platform_transport_factory();

struct RememberedCredential {
    std::string origin;
    std::optional<std::string> realm;
    Resolution resolution;
};

// The client's shared, immutable state, and the per-exchange snapshot of it.
struct ClientInner {
    TransportConfig config;
    CookiePolicy fallback_jar;
    CookiePolicy cookies;
    Trust trust;
    Headers headers;
    Redirects redirects;
    std::chrono::milliseconds request_timeout { 30'000 };
    std::chrono::milliseconds question_timeout { 120'000 };
    std::optional<std::chrono::milliseconds> total_timeout;
    // The most a collected body may hold, counted as delivered (inflated).
    std::size_t body_limit = DEFAULT_BODY_LIMIT;
    // The client's own transport: the injected one, or in a snapshot the
    // metered transport of the exchange. None for a session-bound client.
    std::shared_ptr<Transport> transport;
    // Session-bound clients: the session and their cached provider transport.
    std::optional<Session> session;
    std::shared_ptr<TransportSlot> transport_slot;
    std::shared_ptr<std::mutex> auth_mutex;
    std::shared_ptr<std::vector<RememberedCredential>> auth_memory;
    std::shared_ptr<Clock> clock;
    std::optional<RedirectHook> on_redirect;
    std::optional<ChallengeHook> on_challenge;
    std::optional<TrustHook> on_server_trust;
    std::optional<Identity> identity;
    Capabilities capabilities;

    std::shared_ptr<ClientInner> snapshot(const Request& request) const;
    // The transport for what is not an exchange (cookies, cache, capabilities).
    std::shared_ptr<Transport> provider_transport() const;
    zub_base::Result<Prepared, HttpError> prepare(const Request& request, bool websocket) const;
};

class Client;

class ClientBuilder {
public:
    ClientBuilder& user_agent(std::string value) { return header("User-Agent", std::move(value)); }
    ClientBuilder& header(std::string name, std::string value);
    ClientBuilder& cookies(CookiePolicy policy);
    ClientBuilder& trust(Trust trust);
    ClientBuilder& identity(Identity identity);
    ClientBuilder& cache(Cache cache);
    ClientBuilder& redirects(Redirects redirects);
    ClientBuilder& max_connections_per_host(std::uint32_t n);
    ClientBuilder& request_timeout(std::chrono::milliseconds t);
    ClientBuilder& question_timeout(std::chrono::milliseconds t);
    ClientBuilder& total_timeout(std::chrono::milliseconds t);
    // The most fetch_future, fetch_cancellable and collecting a Streaming
    // hold of one body (DEFAULT_BODY_LIMIT unless set).
    ClientBuilder& body_limit(std::size_t bytes);
    ClientBuilder& on_redirect(RedirectHook hook);
    ClientBuilder& on_challenge(ChallengeHook hook);
    ClientBuilder& on_server_trust(TrustHook hook);
    // A client with its own transport has no session: it is never intercepted.
    ClientBuilder& transport(std::shared_ptr<Transport> transport);
    ClientBuilder& session(Session session);
    ClientBuilder& wait_for_connectivity(bool on);

    Client build() const;
    // "ClientBuilder { redirects: Follow(10), cookies: Platform, cache: Platform { memory: …, disk: … }, .. }"
    std::string debug_text() const;

private:
    Cache m_cache;
    CookiePolicy m_cookies;
    Trust m_trust;
    Headers m_headers;
    std::optional<Identity> m_identity;
    Redirects m_redirects;
    std::optional<std::uint32_t> m_max_connections;
    std::chrono::milliseconds m_request_timeout { 30'000 };
    std::chrono::milliseconds m_question_timeout { 120'000 };
    std::optional<std::chrono::milliseconds> m_total_timeout;
    std::size_t m_body_limit = DEFAULT_BODY_LIMIT;
    std::optional<RedirectHook> m_on_redirect;
    std::optional<ChallengeHook> m_on_challenge;
    std::optional<TrustHook> m_on_server_trust;
    std::shared_ptr<Transport> m_transport;
    std::optional<Session> m_session;
    bool m_wait_for_connectivity = false;
};

using FetchCallback = zub_base::UniqueFunction<void(zub_base::Result<Response, HttpError>)>;

class Client {
public:
    static Client default_client();

    Sending send_future(Request request) const;
    // The whole body in memory, within the client's body limit.
    Fetching fetch_future(Request request) const;
    // Like fetch_future, but fails with TooLarge(limit) as soon as the declared
    // length (not for HEAD, 204 or 304) or the bytes received exceed `limit`.
    Fetching fetch_limited_future(Request request, std::size_t limit) const;
    // Calls `callback` once, unless the returned cancel function runs first.
    zub_base::UniqueFunction<void()> fetch_cancellable(Request request, FetchCallback callback) const;
    // Opens a WebSocket (ws or wss address); resolves once the handshake is done.
    Connecting websocket_future(Request request) const;

    Capabilities capabilities() const;
    std::vector<Cookie> cookies() const;
    void clear_cookies() const;
    void clear_cache() const;

    const std::shared_ptr<ClientInner>& inner() const { return m_inner; }
    // "Client { capabilities: Capabilities { … }, redirects: Follow(10), cookies: Platform, .. }"
    std::string debug_text() const;

private:
    friend class ClientBuilder;
    explicit Client(std::shared_ptr<ClientInner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<ClientInner> m_inner;
};

} // namespace zub_part_http
