#pragma once

// What lies beneath the client: a Transport does the network work of one
// exchange and reports it as Events to one sink, ending with exactly one
// terminal event. Sinks may be called on any thread, also during start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_part_http/auth.hpp>
#include <zub_part_http/cookies.hpp>
#include <zub_part_http/error.hpp>
#include <zub_part_http/pins.hpp>
#include <zub_part_http/request.hpp>
#include <zub_part_http/response.hpp>

namespace zub_part_http {

struct Capabilities {
    bool streaming = false;
    bool upload_streaming = false;
    bool upload_progress = false;
    bool manual_redirects = false;
    bool auth_questions = false;
    bool native_auth_schemes = false;
    bool server_trust = false;
    bool client_identity = false;
    bool platform_cookies = false;
    bool platform_cache = false;
    bool metrics = false;
    bool websockets = false;
    bool websocket_ping = false;
    bool websocket_headers = false;
    bool wait_for_connectivity = false;

    static Capabilities all();
    // "Capabilities { streaming: true, … }"
    std::string debug_text() const;
    bool operator==(const Capabilities&) const = default;
};

struct PreparedBody {
    struct Empty {};
    struct File {
        std::filesystem::path path;
        std::uint64_t length;
    };
    struct Stream {
        std::optional<std::uint64_t> length;
        std::shared_ptr<SharedReader> reader;
    };
    std::variant<Empty, std::shared_ptr<const Bytes>, File, Stream> value = Empty {};
};

// The body's length as far as it is declared: zero for none and for a stream
// of unknown length.
std::uint64_t expected_upload(const PreparedBody& body);

// What a transport receives for one attempt.
struct Prepared {
    std::string method;
    std::string url;
    Headers headers;
    std::vector<std::string> protocols;
    PreparedBody body;
    std::optional<float> priority;
    std::chrono::milliseconds timeout { 30'000 };
    bool allow_expensive = true;
    bool allow_constrained = true;
    bool allow_local_network = true;
    std::uint8_t cache_policy = 0;
};

struct ChallengeQuestion {
    std::string host;
    std::optional<std::string> realm;
    Scheme scheme;
    std::uint32_t previous_failures = 0;
    std::uint16_t port = 0;
    bool proxy = false;
};

using Question = std::variant<ChallengeQuestion, ServerTrust>;

namespace event {
struct Head {
    std::optional<std::uint64_t> expected_length;
    Headers headers;
    std::string url;
    std::uint16_t status = 0;
};
struct Data {
    Bytes bytes;
};
struct UploadProgress {
    std::optional<std::uint64_t> expected;
    std::uint64_t sent = 0;
};
struct Asks {
    Question question;
    std::uint64_t id = 0;
};
struct MetricsReport {
    Metrics metrics;
};
struct Complete {};
struct Failed {
    HttpError error;
};
} // namespace event

using Event = std::variant<event::Head, event::Data, event::UploadProgress, event::Asks, event::MetricsReport,
                           event::Complete, event::Failed>;
using EventSink = zub_base::SharedFunction<void(Event)>;

namespace answer {
struct Default {};
struct Cancel {};
struct Trust {};
struct Reject {};
struct Credentials {
    std::string user;
    std::string password;
};
} // namespace answer
using Answer = std::variant<answer::Default, answer::Cancel, answer::Trust, answer::Reject, answer::Credentials>;

// The handle of one running transfer; thread-safe.
class Transfer {
public:
    virtual ~Transfer() = default;
    virtual void demand(std::uint32_t count) = 0;
    virtual void answer(std::uint64_t question_id, Answer answer) = 0;
    virtual void cancel() = 0;
};

struct WsMessage {
    enum class Kind { Text, Binary, Close };
    Kind kind = Kind::Text;
    Bytes data;                 // Text and Binary
    std::uint16_t code = 1000;  // Close
    std::string reason;         // Close

    static WsMessage text(std::string_view t) { return { Kind::Text, Bytes(t.begin(), t.end()), 1000, {} }; }
    static WsMessage binary(Bytes b) { return { Kind::Binary, std::move(b), 1000, {} }; }
    static WsMessage close(std::uint16_t code, std::string reason) { return { Kind::Close, {}, code, std::move(reason) }; }
    std::size_t payload_length() const { return kind == Kind::Close ? 0 : data.size(); }
    bool operator==(const WsMessage&) const = default;
};

namespace ws_event {
struct Opened {
    std::optional<std::string> protocol;
};
struct Message {
    WsMessage message;
};
struct Closed {
    std::uint16_t code = 1000;
    std::string reason;
};
struct Failed {
    HttpError error;
};
} // namespace ws_event
using WsEvent = std::variant<ws_event::Opened, ws_event::Message, ws_event::Closed, ws_event::Failed>;
using WsSink = zub_base::SharedFunction<void(WsEvent)>;
using WsCompletion = zub_base::UniqueFunction<void(std::optional<HttpError>)>;

// An open WebSocket on a transport.
class Socket {
public:
    virtual ~Socket() = default;
    virtual void send(WsMessage message, WsCompletion done) = 0;
    virtual void ping(WsCompletion done) = 0;
    virtual void close(std::uint16_t code, std::string reason) = 0;
    virtual void demand(std::uint32_t count) = 0;
};

// Time that drives simulated exchanges (time limits among them).
class Clock {
public:
    virtual ~Clock() = default;
    virtual void schedule(std::chrono::nanoseconds delay, zub_base::UniqueFunction<void()> callback) = 0;
    virtual std::chrono::nanoseconds now() const = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual Capabilities capabilities() const = 0;
    virtual std::shared_ptr<Transfer> start(Prepared prepared, EventSink sink) = 0;
    virtual std::shared_ptr<Socket> websocket(Prepared prepared, WsSink sink) = 0;
    virtual std::vector<Cookie> cookies() const = 0;
    virtual void clear_cookies() = 0;
    virtual void clear_cache() = 0;
    // The clock of a transport that keeps its own time (the simulation).
    virtual std::shared_ptr<Clock> clock() const { return nullptr; }
};

} // namespace zub_part_http
