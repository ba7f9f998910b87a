#include "soup_transport.hpp"
#include "body_decoding.hpp"
#include "soup_loop.hpp"
#include "soup_upload.hpp"
#include "soup_websocket.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <libsoup/soup.h>
#include <pthread.h>

#include <zub_base/ascii.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>

#include "soup_address_policy.hpp"
#include "soup_basic_auth.hpp"
#include "soup_memory_cache.hpp"
#include "soup_network.hpp"
#include "soup_platform.hpp"
#include "soup_trust.hpp"


namespace zub_part_http {

namespace {

using soup::BodyDecoder;
using soup::error_of;
using soup::Loop;

// The one request cache policy besides the protocol's own (0) that libsoup can serve.
constexpr std::uint8_t RELOAD_IGNORING_LOCAL_DATA = 1;

// A body slower than this over a whole request time-out is given up on, so
// that a peer cannot hold a fetch by sending a byte now and then.
constexpr std::uint64_t LOW_SPEED_BYTES_PER_SECOND = 1024;

// What followed the end libsoup found on the connection, and whether the
// peer has closed it after that.
struct LeftOnWire {
    std::string bytes;
    bool closed = false;
};

// The state of one exchange. Soup objects are touched on the loop thread only;
// the mutex guards what the client's threads change (demand, the sink).
struct Exchange {
    std::shared_ptr<Loop> loop;
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;

    std::shared_ptr<TrustQuestions> questions;

    // The request's own time-out bounds every wait for the network; loop thread only.
    std::chrono::milliseconds idle_limit { 30'000 };
    GSource* idle_timer = nullptr;
    // Whether the request went out at all: an answer without it came from the cache.
    bool wrote_request = false;
    // Body bytes read off the connection, before decoding, and what they take
    // on the wire as chunks, one a read, each with its size line and line ends;
    // loop thread only.
    std::uint64_t delivered = 0;
    std::uint64_t as_chunks = 0;
    // The body's decoder, when it is encoded; loop thread only.
    std::unique_ptr<BodyDecoder> decoder;
    // The body's pace: time spent waiting for it and what came in that time,
    // over the current window (one request time-out); loop thread only.
    std::chrono::steady_clock::time_point read_started;
    std::chrono::steady_clock::duration waited {};
    std::uint64_t window_bytes = 0;
    // The transport's record of addresses whose body broke; loop thread only.
    std::shared_ptr<std::set<std::string>> broken_bodies;
    std::string url; // as the request gave it
    // Whether libsoup's authentication challenges are put to the client,
    // and how many it has been asked in this exchange; loop thread only.
    bool ask_challenges = false;
    std::uint32_t challenges_asked = 0;
    // Held until the network is there; loop thread only.
    bool waiting_for_network = false;
    // The transport's memory tier, what this exchange's body is kept as for
    // it (none once it cannot be), and the kept response it answers with
    // in place of the network; loop thread only.
    std::shared_ptr<MemoryCache> memory;
    std::optional<Bytes> keeping;
    std::optional<KeptResponse> serving;
    std::size_t served = 0;
    // What followed the end of a chunked body on the connection; loop thread only.
    LeftOnWire rest;

    std::mutex mutex;
    EventSink sink;
    std::uint32_t demand = 0;
    bool reading = false;
    bool ended = false;

    ~Exchange()
    {
        disarm();
        // The last reference may go on a client's thread; a stream that
        // closes as it goes touches its connection.
        loop->unref_later({ stream, message, cancellable });
    }

    // False once the exchange has let its sink go.
    bool emit(Event event)
    {
        EventSink s;
        {
            std::lock_guard lock(mutex);
            s = sink;
        }
        if (!s)
            return false;
        s(std::move(event));
        return true;
    }

    void disarm()
    {
        if (idle_timer) {
            g_source_destroy(idle_timer);
            g_source_unref(idle_timer);
            idle_timer = nullptr;
        }
    }

    // The single terminal event; the sink is let go with it.
    void finish(std::optional<HttpError> error)
    {
        EventSink s;
        {
            std::lock_guard lock(mutex);
            if (ended)
                return;
            ended = true;
            s = std::move(sink);
            sink = nullptr;
        }
        questions->close();
        if (!s)
            return;
        if (error)
            s(event::Failed { std::move(*error) });
        else
            s(event::Complete {});
    }
};

using ExchangeRef = std::shared_ptr<Exchange>;

void read_next(const ExchangeRef& x);

// (Re)starts the wait for the network: libsoup's own time-out is the
// session's, so a request's own time-out is kept here.
void arm(const ExchangeRef& x)
{
    x->disarm();
    auto ms = std::clamp<long long>(x->idle_limit.count(), 1, G_MAXUINT);
    x->idle_timer = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(
        x->idle_timer,
        [](gpointer data) -> gboolean {
            if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock()) {
                // The client's own limit bounds a question left unanswered.
                if (x->questions->waiting()) {
                    arm(x);
                    return G_SOURCE_REMOVE;
                }
                x->disarm();
                x->finish(HttpError::timed_out());
                g_cancellable_cancel(x->cancellable);
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Exchange>(x), [](gpointer data) { delete static_cast<std::weak_ptr<Exchange>*>(data); });
    g_source_attach(x->idle_timer, x->loop->context);
}

// Any sign of progress while sending restarts the wait.
void rearm(SoupMessage*, gpointer data)
{
    if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock(); x && x->idle_timer)
        arm(x);
}
void rearm_on_event(SoupMessage* m, GSocketClientEvent, GIOStream*, gpointer data) { rearm(m, data); }
void on_wrote_headers(SoupMessage* m, gpointer data)
{
    if (auto x = static_cast<std::weak_ptr<Exchange>*>(data)->lock())
        x->wrote_request = true;
    rearm(m, data);
}
void rearm_on_data(SoupMessage* m, guint, gpointer data) { rearm(m, data); }

void rearm_on_progress(const ExchangeRef& x)
{
    using Weak = std::weak_ptr<Exchange>;
    auto forget = [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); };
    g_signal_connect_data(x->message, "network-event", G_CALLBACK(rearm_on_event), new Weak(x), forget, GConnectFlags {});
    g_signal_connect_data(x->message, "wrote-headers", G_CALLBACK(on_wrote_headers), new Weak(x), forget, GConnectFlags {});
    g_signal_connect_data(x->message, "wrote-body-data", G_CALLBACK(rearm_on_data), new Weak(x), forget, GConnectFlags {});
    g_signal_connect_data(x->message, "got-informational", G_CALLBACK(rearm), new Weak(x), forget, GConnectFlags {});
}

std::optional<Scheme> scheme_of(const char* name)
{
    std::string_view n = name ? name : "";
    using zub_base::ascii::equals_ignoring_case;
    if (equals_ignoring_case(n, "basic"))
        return Scheme { Scheme::Kind::Basic, {} };
    if (equals_ignoring_case(n, "digest"))
        return Scheme { Scheme::Kind::Digest, {} };
    if (equals_ignoring_case(n, "ntlm"))
        return Scheme { Scheme::Kind::Ntlm, {} };
    if (equals_ignoring_case(n, "negotiate"))
        return Scheme { Scheme::Kind::Negotiate, {} };
    return std::nullopt;
}

// libsoup answers HTTP authentication (Basic, Digest, NTLM, Negotiate); a
// client with a handler is asked for each challenge, and until it answers
// the message waits. Without one, or when the client answers anything but
// credentials or cancel, the challenge response stands.
gboolean on_authenticate(SoupMessage* message, SoupAuth* auth, gboolean, gpointer data)
{
    std::weak_ptr<Exchange> weak = *static_cast<std::weak_ptr<Exchange>*>(data);
    auto x = weak.lock();
    std::optional<Scheme> scheme = scheme_of(soup_auth_get_scheme_name(auth));
    if (!x || !x->ask_challenges || !scheme)
        return FALSE;
    GUri* uri = soup_message_get_uri(message);
    ChallengeQuestion question;
    question.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    int port = g_uri_get_port(uri);
    if (port < 0)
        port = std::string_view(g_uri_get_scheme(uri)) == "https" ? 443 : 80;
    question.port = static_cast<std::uint16_t>(std::clamp(port, 0, 65535));
    if (const char* realm = soup_auth_get_realm(auth); realm && *realm)
        question.realm = realm;
    question.scheme = *scheme;
    question.previous_failures = x->challenges_asked++;
    question.proxy = soup_auth_is_for_proxy(auth);
    g_object_ref(auth);
    x->questions->ask_later(std::move(question), [loop = x->loop, auth, weak](std::optional<Answer> given) mutable {
        // The auth goes with the job, run or not.
        struct Held {
            SoupAuth* auth;
            ~Held() { g_object_unref(auth); }
        };
        auto held = std::shared_ptr<Held>(new Held { auth });
        loop->invoke([held, weak, given = std::move(given)] {
            if (given && std::holds_alternative<answer::Credentials>(*given)) {
                const auto& c = std::get<answer::Credentials>(*given);
                soup_auth_authenticate(held->auth, c.user.c_str(), c.password.c_str());
                return;
            }
            soup_auth_cancel(held->auth);
            if (given && std::holds_alternative<answer::Cancel>(*given))
                if (auto x = weak.lock()) {
                    x->finish(HttpError::cancelled());
                    g_cancellable_cancel(x->cancellable);
                }
        });
    });
    return TRUE;
}

void watch_authentication(const ExchangeRef& x)
{
    using Weak = std::weak_ptr<Exchange>;
    g_signal_connect_data(
        x->message, "authenticate", G_CALLBACK(on_authenticate), new Weak(x),
        [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags {});
}

std::optional<std::chrono::microseconds> span(guint64 start, guint64 end)
{
    if (start == 0 || end == 0)
        return std::nullopt;
    return std::chrono::microseconds(end > start ? end - start : 0);
}

Metrics metrics_of(SoupMessage* message, bool from_cache)
{
    Metrics m;
    switch (soup_message_get_http_version(message)) {
    case SOUP_HTTP_1_0: m.protocol = "http/1.0"; break;
    case SOUP_HTTP_1_1: m.protocol = "http/1.1"; break;
    case SOUP_HTTP_2_0: m.protocol = "h2"; break;
    }
    if (GSocketAddress* remote = soup_message_get_remote_address(message); remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
        zub_base::OwnedString text(
            g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote))));
        m.remote_address = text.get();
    }
    switch (soup_message_get_tls_protocol_version(message)) {
    case G_TLS_PROTOCOL_VERSION_TLS_1_0: m.tls_version = "TLS 1.0"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_1: m.tls_version = "TLS 1.1"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_2: m.tls_version = "TLS 1.2"; break;
    case G_TLS_PROTOCOL_VERSION_TLS_1_3: m.tls_version = "TLS 1.3"; break;
    default: break;
    }
    if (SoupMessageMetrics* raw = soup_message_get_metrics(message)) {
        m.dns = span(soup_message_metrics_get_dns_start(raw), soup_message_metrics_get_dns_end(raw));
        m.connect = span(soup_message_metrics_get_connect_start(raw), soup_message_metrics_get_connect_end(raw));
        m.tls = span(soup_message_metrics_get_tls_start(raw), soup_message_metrics_get_connect_end(raw));
        m.first_byte = span(soup_message_metrics_get_fetch_start(raw), soup_message_metrics_get_response_start(raw));
        m.total = span(soup_message_metrics_get_fetch_start(raw), soup_message_metrics_get_response_end(raw));
        m.bytes_sent = soup_message_metrics_get_request_header_bytes_sent(raw)
            + soup_message_metrics_get_request_body_bytes_sent(raw);
        m.bytes_received = soup_message_metrics_get_response_header_bytes_received(raw)
            + soup_message_metrics_get_response_body_bytes_received(raw);
        // A reused connection has no connect phase of its own.
        m.reused_connection = !from_cache && soup_message_metrics_get_connect_start(raw) == 0;
    }
    m.from_cache = from_cache;
    return m;
}

// The buffered connection stream under libsoup's HTTP/1 body framing, or
// none (HTTP/2, or a body out of the cache): only then do libsoup's byte
// counts describe the wire.
GInputStream* wire_under(SoupMessage* message, GInputStream* stream)
{
    if (soup_message_get_http_version(message) == SOUP_HTTP_2_0)
        return nullptr;
    static const GType body_stream = g_type_from_name("SoupBodyInputStream");
    for (GInputStream* s = stream; s && G_IS_FILTER_INPUT_STREAM(s);
         s = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(s)))
        if (body_stream && G_OBJECT_TYPE(s) == body_stream) {
            GInputStream* wire = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(s));
            return G_IS_POLLABLE_INPUT_STREAM(wire) ? wire : nullptr;
        }
    return nullptr;
}

// `stream`: the body's, from which the length's source shows.
event::Head head_of(SoupMessage* message, GInputStream* stream)
{
    event::Head head;
    head.status = static_cast<std::uint16_t>(std::clamp<unsigned>(soup_message_get_status(message), 0, 65535));
    zub_base::OwnedString url(g_uri_to_string(soup_message_get_uri(message)));
    head.url = url ? url.get() : "";
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) { static_cast<Headers*>(data)->emplace_back(name, value); },
        &head.headers);
    bool encoded = false;
    for (const auto& [name, value] : head.headers)
        if (header_name_eq(name, "content-encoding")
            && !zub_base::ascii::equals_ignoring_case(value, "identity"))
            encoded = true;
    // A body out of the cache was not framed by these headers: once
    // revalidated they carry what the 304 said, its length among them.
    bool from_wire = soup_message_get_http_version(message) == SOUP_HTTP_2_0 || wire_under(message, stream);
    if (!encoded && from_wire && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        head.expected_length = static_cast<std::uint64_t>(std::max<goffset>(soup_message_headers_get_content_length(headers), 0));
    return head;
}

// What the connection holds past the end libsoup found, without waiting
// for more. The connection is still this exchange's: libsoup hands it on
// only once the body stream is closed.
// Adds what has come so far to `out`.
void read_left_on_wire(GInputStream* wire, LeftOnWire& out)
{
    char buffer[4096];
    while (!out.closed && out.bytes.size() < 65536) {
        zub_base::OwnedError error;
        gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(wire), buffer, sizeof buffer,
                                                            nullptr, zub_base::out(error));
        if (error) {
            // Anything but "nothing yet" ends the connection (a TLS close without its notice among them).
            out.closed = !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            return;
        }
        if (n <= 0) {
            out.closed = n == 0;
            return;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

enum class Trailers { Whole, Unfinished, Broken };

// libsoup reads one line past the last chunk, so the rest of a trailer
// section (header lines, then the empty line) may follow; nothing else may.
// What has come of it so far may stop anywhere, in a line or before the
// empty line, while the rest is on its way.
Trailers rest_of_trailers(std::string_view rest)
{
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        bool ended = end != std::string_view::npos;
        rest.remove_prefix(ended ? end + 1 : rest.size());
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            return !ended ? Trailers::Unfinished : rest.empty() ? Trailers::Whole : Trailers::Broken;
        if (line.front() == ':' || line.find('\r') != std::string_view::npos)
            return Trailers::Broken;
        if (ended && line.find(':') == std::string_view::npos)
            return Trailers::Broken;
    }
    return Trailers::Unfinished;
}

int hex_digits(std::uint64_t n)
{
    int digits = 1;
    while (n >>= 4)
        ++digits;
    return digits;
}

// A chunk of `size` bytes on the wire as libsoup reads it in one go: its size
// line, its data and its line end.
std::uint64_t as_chunk(std::uint64_t size) { return static_cast<std::uint64_t>(hex_digits(size)) + 2 + size + 2; }

// The longest last-chunk line a whole body ends with here ("0", or a few
// zeros, or a short extension, and the line end). libsoup takes a size of
// 2^63 or more, at least 16 hex digits, for the last chunk: its line is longer.
constexpr std::uint64_t LAST_CHUNK_LINE_MOST = 13;

// libsoup ends a body quietly where its framing breaks: a Content-Length
// body at a connection closed early; a chunked one at a connection closed
// where a chunk size should be, or at a size line that does not read as a
// positive number ("zz", "-5", 2^63 and up, which it takes for the last
// chunk and reads one more line after). Its counts of the bytes read off the
// wire for the body (before decoding, so compressed for an encoded body), and
// what is left on the connection past the end it found, tell these apart
// from a whole body. `delivered`: the bytes read off the connection, before decoding.
// `as_chunks`: what those bytes take as chunks of one read each, at least
// as much as their own chunks took unless those carry extensions (a read
// never spans two chunks). `rest`: what came past that end so far, kept
// across calls. `more`: the rest of a trailer section is still on its way;
// ask again once more came.
std::optional<HttpError> broken_framing(SoupMessage* message, GInputStream* stream, std::uint64_t delivered,
                                        std::uint64_t as_chunks, LeftOnWire& rest, bool& more)
{
    more = false;
    guint status = soup_message_get_status(message);
    if (status == 204 || status == 304 || std::string_view(soup_message_get_method(message)) == "HEAD")
        return std::nullopt;
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    SoupMessageMetrics* metrics = soup_message_get_metrics(message);
    GInputStream* wire = wire_under(message, stream);
    if (!metrics || !wire)
        return std::nullopt;
    guint64 arrived = soup_message_metrics_get_response_body_bytes_received(metrics);
    switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CONTENT_LENGTH: {
        auto announced = static_cast<guint64>(std::max<goffset>(soup_message_headers_get_content_length(headers), 0));
        if (arrived < announced)
            return HttpError::incomplete_body(std::to_string(arrived) + " of " + std::to_string(announced) + " bytes arrived");
        return std::nullopt;
    }
    case SOUP_ENCODING_CHUNKED: {
        // The least a whole chunked body takes: one chunk with the data, the
        // last chunk and the empty line, each line ended by a bare LF.
        std::uint64_t least = delivered == 0 ? 3 : delivered + static_cast<std::uint64_t>(hex_digits(delivered)) + 5;
        if (arrived < least)
            return HttpError::incomplete_body("the connection closed before the last chunk");
        read_left_on_wire(wire, rest);
        if (rest.bytes.empty()) {
            // Nothing past it, so the line libsoup read after the last chunk
            // was the empty line: all else is the last chunk's line.
            if (arrived <= as_chunks + LAST_CHUNK_LINE_MOST + 2)
                return std::nullopt;
            return HttpError::incomplete_body("its chunked framing is broken");
        }
        switch (rest_of_trailers(rest.bytes)) {
        case Trailers::Whole: return std::nullopt;
        case Trailers::Unfinished:
            // A section the close cut, or one longer than any trailer, is no trailer section.
            if (!rest.closed && rest.bytes.size() < 65536) {
                more = true;
                return std::nullopt;
            }
            [[fallthrough]];
        case Trailers::Broken: break;
        }
        return HttpError::incomplete_body("its chunked framing is broken");
    }
    default: return std::nullopt;
    }
}

// What a failed read of the body means for the client.
HttpError read_failure(const GError* error)
{
    // libsoup's word for a connection that closed inside a chunk or a line.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
        return HttpError::incomplete_body(error->message);
    return error_of(error);
}

// Ends an exchange whose body broke. The connection goes with it, and its
// address is fetched past the cache from now on: libsoup's cache keeps a
// body once its stream has ended, whole or not.
void fail_body(const ExchangeRef& x, HttpError error)
{
    if (x->broken_bodies)
        x->broken_bodies->insert(x->url);
    g_cancellable_cancel(x->cancellable);
    g_input_stream_close(x->stream, x->cancellable, nullptr);
    x->finish(std::move(error));
}

// Whether the body came too slowly over the last window; counts what came.
bool too_slow(Exchange& x, std::size_t size)
{
    using namespace std::chrono;
    x.waited += steady_clock::now() - x.read_started;
    x.window_bytes += size;
    if (x.waited < x.idle_limit)
        return false;
    auto window_ms = static_cast<std::uint64_t>(std::max<long long>(x.idle_limit.count(), 1));
    std::uint64_t least = std::max<std::uint64_t>(1, LOW_SPEED_BYTES_PER_SECOND * window_ms / 1000);
    bool slow = x.window_bytes < least;
    x.waited = {};
    x.window_bytes = 0;
    return slow;
}

void end_body(const ExchangeRef& x);

// More of a trailer section came, or the close.
void on_trailers(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ExchangeRef> x(static_cast<ExchangeRef*>(data));
    (*x)->disarm();
    zub_base::OwnedError error;
    zub_base::OwnedBytes bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, zub_base::out(error)));
    if (!bytes) {
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        (*x)->rest.closed = true;
    } else {
        gsize size = 0;
        const char* raw = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        (*x)->rest.bytes.append(raw, size);
        (*x)->rest.closed = (*x)->rest.closed || size == 0;
    }
    end_body(*x);
}

// The body stream has ended; loop thread only.
void end_body(const ExchangeRef& x)
{
    bool more = false;
    // An answer out of the cache came over no wire to count.
    auto broken = x->wrote_request ? broken_framing(x->message, x->stream, x->delivered, x->as_chunks, x->rest, more)
                                   : std::nullopt;
    if (more) {
        arm(x);
        g_input_stream_read_bytes_async(wire_under(x->message, x->stream), 4096, G_PRIORITY_DEFAULT, x->cancellable,
                                        on_trailers, new ExchangeRef(x));
        return;
    }
    if (!broken && x->decoder)
        broken = x->decoder->end();
    if (broken) {
        // Not closed as complete: the connection goes with the broken body.
        fail_body(x, std::move(*broken));
        return;
    }
    // Closing completes what reads the body on its way, the cache among them.
    g_input_stream_close(x->stream, nullptr, nullptr);
    if (x->keeping) {
        guint status = soup_message_get_status(x->message);
        event::Head head = head_of(x->message, x->stream);
        if (status <= 65535)
            x->memory->store(x->url, static_cast<std::uint16_t>(status), head.headers, std::move(head.url),
                             std::move(*x->keeping), now_time());
        x->keeping.reset();
    }
    x->emit(event::MetricsReport { metrics_of(x->message, !x->wrote_request) });
    x->finish(std::nullopt);
}

// Hands on the next piece of the body, or fails it; then reads on.
void hand_on(const ExchangeRef& x, std::variant<Bytes, HttpError> decoded)
{
    if (auto* failure = std::get_if<HttpError>(&decoded)) {
        fail_body(x, std::move(*failure));
        return;
    }
    if (auto& chunk = std::get<Bytes>(decoded); !chunk.empty()) {
        if (auto& keeping = x->keeping) {
            if (keeping->size() + chunk.size() > x->memory->largest())
                keeping.reset();
            else
                keeping->insert(keeping->end(), chunk.begin(), chunk.end());
        }
        x->emit(event::Data { std::move(chunk) });
    } else {
        // Nothing to hand on yet: the chunk granted for this read is still owed.
        std::lock_guard lock(x->mutex);
        ++x->demand;
    }
    read_next(x);
}

void on_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ExchangeRef> x(static_cast<ExchangeRef*>(data));
    (*x)->disarm();
    zub_base::OwnedError error;
    zub_base::OwnedBytes bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, zub_base::out(error)));
    if (!bytes) {
        (*x)->finish(read_failure(error.get()));
        return;
    }
    gsize size = 0;
    const auto* raw = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    {
        std::lock_guard lock((*x)->mutex);
        (*x)->reading = false;
    }
    (*x)->delivered += size;
    if (size > 0)
        (*x)->as_chunks += as_chunk(size);
    if (size == 0) {
        end_body(*x);
        return;
    }
    if (too_slow(**x, size)) {
        g_cancellable_cancel((*x)->cancellable);
        (*x)->finish(HttpError::timed_out());
        return;
    }
    if (!(*x)->decoder) {
        hand_on(*x, Bytes(raw, raw + size));
        return;
    }
    (*x)->decoder->give(raw, size);
    hand_on(*x, (*x)->decoder->step());
}

// The next step of decoding what the decoder holds, with no read of the wire.
void decode_next(const ExchangeRef& x)
{
    {
        std::lock_guard lock(x->mutex);
        x->reading = false;
        if (x->ended)
            return;
    }
    hand_on(x, x->decoder->step());
}

void deliver_kept(const ExchangeRef& x);

// Reads one more chunk when the client has granted one; loop thread only.
void read_next(const ExchangeRef& x)
{
    {
        std::lock_guard lock(x->mutex);
        if (x->ended || x->reading || x->demand == 0 || (!x->stream && !x->serving))
            return;
        x->reading = true;
        --x->demand;
    }
    if (x->serving) {
        x->loop->post([x] { deliver_kept(x); });
        return;
    }
    // Each step is bounded: one at a time, between the loop's other work.
    if (x->decoder && !x->decoder->wants_input()) {
        x->loop->post([x] { decode_next(x); });
        return;
    }
    arm(x);
    x->read_started = std::chrono::steady_clock::now();
    g_input_stream_read_bytes_async(x->stream, 65536, G_PRIORITY_DEFAULT, x->cancellable, on_read, new ExchangeRef(x));
}

// The next piece of a response out of the memory tier, or its end.
void deliver_kept(const ExchangeRef& x)
{
    {
        std::lock_guard lock(x->mutex);
        x->reading = false;
    }
    const Bytes& body = *x->serving->body;
    if (x->served >= body.size()) {
        Metrics metrics;
        metrics.from_cache = true;
        x->emit(event::MetricsReport { std::move(metrics) });
        x->finish(std::nullopt);
        return;
    }
    std::size_t n = std::min<std::size_t>(65536, body.size() - x->served);
    auto from = body.begin() + static_cast<std::ptrdiff_t>(x->served);
    x->served += n;
    x->emit(event::Data { Bytes(from, from + static_cast<std::ptrdiff_t>(n)) });
    read_next(x);
}

void serve_kept(const ExchangeRef& x, KeptResponse kept)
{
    event::Head head;
    head.status = kept.status;
    head.headers = kept.headers;
    head.url = kept.url;
    head.expected_length = kept.body->size();
    x->serving = std::move(kept);
    x->emit(std::move(head));
    read_next(x);
}

void on_sent(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ExchangeRef> x(static_cast<ExchangeRef*>(data));
    (*x)->disarm();
    zub_base::OwnedError error;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, zub_base::out(error));
    if (!stream) {
        if (auto refused = soup::refused_address((*x)->message))
            (*x)->finish(std::move(*refused));
        else
            (*x)->finish(trust_outcome(*(*x)->questions, failure_of((*x)->message, error.get())));
        return;
    }
    (*x)->stream = stream;
    (*x)->decoder = BodyDecoder::for_codings(
        soup_message_headers_get_list(soup_message_get_response_headers((*x)->message), "Content-Encoding"));
    (*x)->emit(head_of((*x)->message, (*x)->stream));
    read_next(*x);
}

// A streamed body that broke ends its exchange with the writer's error.
soup::UploadFailure upload_failure(const ExchangeRef& exchange)
{
    return [weak = std::weak_ptr<Exchange>(exchange)](HttpError error) {
        if (auto x = weak.lock()) {
            x->finish(std::move(error));
            g_cancellable_cancel(x->cancellable);
        }
    };
}

// The exchanges that wait for the network, each with what sends it; loop
// thread only. The network is watched only while one waits.
struct WaitingRoom {
    std::shared_ptr<Network> network;
    std::vector<std::pair<ExchangeRef, zub_base::UniqueFunction<void()>>> held;
    std::shared_ptr<void> watch;

    // Sends every held exchange once the network is there.
    void release()
    {
        if (held.empty() || !network->reachable())
            return;
        auto going = std::move(held);
        held.clear();
        watch.reset();
        for (auto& [x, send] : going)
            if (x->waiting_for_network) {
                x->waiting_for_network = false;
                send();
            }
    }
    void hold(const std::shared_ptr<WaitingRoom>& self, const ExchangeRef& x, zub_base::UniqueFunction<void()> send)
    {
        x->waiting_for_network = true;
        held.emplace_back(x, std::move(send));
        if (watch)
            return;
        auto changed = [loop = std::weak_ptr<soup::Loop>(x->loop), room = std::weak_ptr<WaitingRoom>(self)] {
            if (auto l = loop.lock())
                l->invoke([room] {
                    if (auto r = room.lock())
                        r->release();
                });
        };
        watch = network->watch(changed);
        // It may have come between the first look and the watch.
        if (network->reachable())
            changed();
    }
    // A held exchange that ends before the network comes.
    void drop(const ExchangeRef& x, HttpError why)
    {
        if (!x->waiting_for_network)
            return;
        x->waiting_for_network = false;
        std::erase_if(held, [&](const auto& entry) { return entry.first == x; });
        if (held.empty())
            watch.reset();
        x->finish(std::move(why));
    }
};

class SoupTransfer final : public Transfer {
public:
    SoupTransfer(ExchangeRef exchange, std::shared_ptr<WaitingRoom> room)
        : m_exchange(std::move(exchange)), m_room(std::move(room))
    {
    }
    void demand(std::uint32_t count) override
    {
        {
            std::lock_guard lock(m_exchange->mutex);
            m_exchange->demand += count;
        }
        m_exchange->loop->invoke([x = m_exchange] { read_next(x); });
    }
    void answer(std::uint64_t id, Answer answer) override { m_exchange->questions->answer(id, std::move(answer)); }
    // libsoup ends a cancelled message in the canceller's thread, so the
    // cancel must happen on the loop thread.
    void cancel() override
    {
        m_exchange->questions->close();
        m_exchange->loop->invoke([x = m_exchange, room = m_room] {
            g_cancellable_cancel(x->cancellable);
            room->drop(x, HttpError::cancelled());
        });
    }

private:
    ExchangeRef m_exchange;
    std::shared_ptr<WaitingRoom> m_room;
};

class Declined final : public Transfer {
public:
    void demand(std::uint32_t) override {}
    void answer(std::uint64_t, Answer) override {}
    void cancel() override {}
};

class SoupTransport final : public Transport {
public:
    SoupTransport(const TransportConfig& config, const std::optional<std::string>& anchor_pem,
                  std::shared_ptr<Network> network)
        : m_loop(std::make_shared<Loop>()),
          m_room(std::make_shared<WaitingRoom>(WaitingRoom { std::move(network), {}, nullptr })),
          m_wait_for_connectivity(config.wait_for_connectivity),
          m_trust(std::make_shared<SoupTrust>(config, anchor_pem)),
          m_platform_cookies(config.platform_cookies),
          m_ask_challenges(config.ask_challenges)
    {
        guint per_host = config.max_connections_per_host ? *config.max_connections_per_host : 0;
        std::mutex ready_mutex;
        std::condition_variable ready;
        bool started = false;
        std::optional<std::uint64_t> cache_bytes;
        if (config.cache) {
            cache_bytes = config.cache->second;
            m_memory = std::make_shared<MemoryCache>(config.cache->first);
        }
        m_thread = std::thread([this, loop = m_loop, per_host, cache_bytes, &ready_mutex, &ready, &started] {
            pthread_setname_np(pthread_self(), "zub-http-soup");
            g_main_context_push_thread_default(loop->context);
            m_per_host = per_host;
            loop->session = make_session();
            if (cache_bytes && (m_cache = make_platform_cache(*cache_bytes, m_cache_dir))) {
                soup_cache_load(m_cache);
                soup_session_add_feature(loop->session, SOUP_SESSION_FEATURE(m_cache));
            }
            loop->thread_id = std::this_thread::get_id();
            {
                // Told under the lock: the waiter returns, and its condition variable
                // goes with its frame, as soon as it may take the lock again.
                std::lock_guard lock(ready_mutex);
                started = true;
                ready.notify_all();
            }
            g_main_loop_run(loop->loop);
            // Let cancelled operations hand back what they hold.
            while (g_main_context_iteration(loop->context, FALSE)) {
            }
            g_main_context_pop_thread_default(loop->context);
        });
        std::unique_lock lock(ready_mutex);
        ready.wait(lock, [&] { return started; });
    }

    ~SoupTransport() override
    {
        m_trust->close_questions();
        m_loop->invoke([loop = m_loop, cache = m_cache, room = m_room] { shut_down(loop, cache, room); });
        if (m_loop->on_loop_thread()) {
            m_thread.detach();
            return;
        }
        m_thread.join();
        // Only this transport used it, and its thread has finished.
        if (!m_cache_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_cache_dir, ignored);
        }
    }

    Capabilities capabilities() const override
    {
        Capabilities c;
        c.streaming = true;
        c.upload_streaming = true;
        c.upload_progress = true;
        c.manual_redirects = true;
        c.auth_questions = true;
        c.native_auth_schemes = true;
        c.server_trust = true;
        c.client_identity = true;
        c.platform_cookies = true;
        c.platform_cache = true;
        c.metrics = true;
        c.websockets = true;
        c.websocket_ping = true;
        c.websocket_headers = true;
        c.wait_for_connectivity = true;
        return c;
    }

    std::shared_ptr<Transfer> start(Prepared prepared, EventSink sink) override
    {
        zub_base::OwnedUri uri(g_uri_parse(prepared.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
        if (!uri) {
            sink(event::Failed { HttpError::bad_url(prepared.url) });
            return std::make_shared<Declined>();
        }
        // A streamed body goes out once, whichever copy of the request sends it.
        std::unique_ptr<Reader> reader;
        if (auto* stream = std::get_if<PreparedBody::Stream>(&prepared.body.value)) {
            reader = stream->reader ? stream->reader->take() : nullptr;
            if (!reader) {
                sink(event::Failed { HttpError::message("the request body stream was already sent") });
                return std::make_shared<Declined>();
            }
        }
        auto x = std::make_shared<Exchange>();
        x->loop = m_loop;
        x->sink = std::move(sink);
        std::weak_ptr<Exchange> weak = x;
        x->questions = std::make_shared<TrustQuestions>(
            [weak](Event event) {
                auto exchange = weak.lock();
                return exchange && exchange->emit(std::move(event));
            },
            m_loop);
        m_trust->track(x->questions);
        // The address goes with the job, also when a stopped loop drops it unrun.
        m_loop->invoke([this, x, uri = std::move(uri), trust = m_trust, prepared = std::move(prepared),
                        reader = std::move(reader)]() mutable {
            SoupMessage* message = soup_message_new_from_uri(prepared.method.c_str(), uri.get());
            x->message = message;
            soup_message_add_flags(message, static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_COLLECT_METRICS));
            // Bodies are decoded here, strictly; only what that decodes is asked for.
            soup_message_disable_feature(message, SOUP_TYPE_CONTENT_DECODER);
            trust->watch(message, x->questions);
            x->ask_challenges = m_ask_challenges;
            watch_authentication(x);
            watch_certificate_errors(message);
            if (!prepared.allow_local_network)
                soup::confine_to_public(message);
            SoupMessageHeaders* headers = soup_message_get_request_headers(message);
            std::optional<std::string> content_type;
            bool accepts_encodings = false;
            for (const auto& [name, value] : prepared.headers) {
                accepts_encodings = accepts_encodings || header_name_eq(name, "accept-encoding");
                if (header_name_eq(name, "content-type"))
                    content_type = value;
                else if (!header_name_eq(name, "content-length"))
                    soup_message_headers_append(headers, name.c_str(), value.c_str());
            }
            if (!accepts_encodings)
                soup_message_headers_append(headers, "Accept-Encoding", "gzip, deflate, br");
            if (const auto* bytes = std::get_if<std::shared_ptr<const Bytes>>(&prepared.body.value)) {
                zub_base::OwnedBytes body(g_bytes_new((*bytes)->data(), (*bytes)->size()));
                soup_message_set_request_body_from_bytes(message, content_type ? content_type->c_str() : nullptr,
                                                         body.get());
            } else if (auto error = soup::attach_upload(x->loop, message, prepared.body, std::move(reader),
                                                        content_type ? content_type->c_str() : nullptr, upload_failure(x))) {
                x->finish(std::move(*error));
                return;
            } else if (content_type) {
                soup_message_headers_replace(headers, "Content-Type", content_type->c_str());
            }
            if (!std::holds_alternative<PreparedBody::Empty>(prepared.body.value)) {
                std::weak_ptr<Exchange> weak = x;
                std::uint64_t expected = expected_upload(prepared.body);
                // A stream of unknown length still reports what it has sent.
                soup::watch_upload_progress(message, expected > 0 ? std::optional(expected) : std::nullopt, [weak](Event e) {
                    if (auto x = weak.lock())
                        x->emit(std::move(e));
                });
            }
            if (!x->loop->session) {
                x->finish(HttpError::cancelled());
                return;
            }
            x->idle_limit = prepared.timeout;
            x->broken_bodies = m_broken_bodies;
            x->url = prepared.url;
            rearm_on_progress(x);
            // The memory tier answers first where the request's policy lets it.
            CachePolicy policy = cache_policy_of(prepared.cache_policy);
            bool keeps = m_memory && prepared.method == "GET";
            if (m_memory && prepared.method != "GET" && prepared.method != "HEAD" && prepared.method != "OPTIONS")
                m_memory->forget(prepared.url);
            if (keeps && policy != CachePolicy::Reload)
                if (auto kept = m_memory->lookup(prepared.url);
                    kept && (policy != CachePolicy::Protocol || kept->fresh(now_time()))) {
                    serve_kept(x, std::move(*kept));
                    return;
                }
            if (policy == CachePolicy::CacheOnly) {
                x->finish(HttpError::message("no response is kept for " + prepared.url));
                return;
            }
            if (keeps) {
                x->memory = m_memory;
                x->keeping.emplace();
            }
            auto send = [x, session = session_for(prepared)] {
                arm(x);
                soup_session_send_async(session, x->message, G_PRIORITY_DEFAULT, x->cancellable, on_sent,
                                        new ExchangeRef(x));
            };
            // Without a network such an exchange waits, past its request time-out, for as long as the client lets it.
            if (m_wait_for_connectivity && m_room->network && !m_room->network->reachable())
                m_room->hold(m_room, x, std::move(send));
            else
                send();
        });
        return std::make_shared<SoupTransfer>(std::move(x), m_room);
    }

    std::shared_ptr<Socket> websocket(Prepared prepared, WsSink sink) override
    {
        return soup::open_websocket(m_loop, std::move(prepared), std::move(sink));
    }

    // Without platform cookies the client keeps its own jar and this is empty.
    std::vector<Cookie> cookies() const override
    {
        return m_platform_cookies ? cookies_of(platform_cookie_jar()) : std::vector<Cookie> {};
    }
    void clear_cookies() override
    {
        if (m_platform_cookies)
            clear_cookies_of(platform_cookie_jar());
    }
    // The cache is touched on the loop thread only; this waits for the clearing.
    void clear_cache() override
    {
        if (!m_cache && !m_memory)
            return;
        auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto cleared = std::make_shared<bool>(false);
        m_loop->invoke([cache = m_cache, memory = m_memory, done, cleared] {
            if (cache)
                soup_cache_clear(cache);
            if (memory)
                memory->clear();
            std::lock_guard lock(done->first);
            *cleared = true;
            done->second.notify_all();
        });
        if (m_loop->on_loop_thread())
            return;
        std::unique_lock lock(done->first);
        done->second.wait(lock, [&] { return *cleared; });
    }

private:
    // Loop thread only. A handshake that waits for an answer runs the loop
    // further down the stack; the sessions go once it has returned.
    static void shut_down(const std::shared_ptr<Loop>& loop, SoupCache* cache, const std::shared_ptr<WaitingRoom>& room)
    {
        if (loop->nested > 0) {
            loop->post([loop, cache, room] { shut_down(loop, cache, room); });
            return;
        }
        while (!room->held.empty())
            room->drop(room->held.front().first, HttpError::cancelled());
        // WebSockets end here too: nothing would run their work later.
        loop->stop();
        if (cache)
            g_object_unref(cache);
        for (SoupSession** session : { &loop->uncached, &loop->session }) {
            if (*session) {
                soup_session_abort(*session);
                g_object_unref(*session);
                *session = nullptr;
            }
        }
        g_main_loop_quit(loop->loop);
    }

    // A session as the client needs it; loop thread only. No session-wide
    // time-out: each exchange keeps its request's own.
    SoupSession* make_session()
    {
        SoupSession* session = m_per_host
            ? soup_session_new_with_options("timeout", 0u, "max-conns-per-host", m_per_host, nullptr)
            : soup_session_new_with_options("timeout", 0u, nullptr);
        // The client follows redirects and keeps cookies itself; libsoup
        // must not do it a second time. Authentication is libsoup's, with
        // every scheme it has, and the client answers its questions.
        soup_session_remove_feature_by_type(session, SOUP_TYPE_COOKIE_JAR);
        // Basic credentials are remembered within their protection space alone.
        soup_session_remove_feature_by_type(session, SOUP_TYPE_AUTH_BASIC);
        soup_session_add_feature_by_type(session, soup::basic_auth_type());
        if (!soup_session_has_feature(session, SOUP_TYPE_AUTH_NTLM))
            soup_session_add_feature_by_type(session, SOUP_TYPE_AUTH_NTLM);
        if (soup_auth_negotiate_supported() && !soup_session_has_feature(session, SOUP_TYPE_AUTH_NEGOTIATE))
            soup_session_add_feature_by_type(session, SOUP_TYPE_AUTH_NEGOTIATE);
        if (m_platform_cookies)
            soup_session_add_feature(session, SOUP_SESSION_FEATURE(platform_cookie_jar()));
        if (GTlsDatabase* database = m_trust->session_database())
            soup_session_set_tls_database(session, database);
        if (auto interaction = zub_base::adopt_object(m_trust->make_identity_interaction()))
            soup_session_set_tls_interaction(session, interaction.get());
        return session;
    }

    // libsoup consults its cache for every message of a session, even one
    // that disables the cache, so "reload, ignoring local data" goes through
    // a second session without it, made when first needed; loop thread only.
    SoupSession* session_for(const Prepared& prepared)
    {
        if (!m_cache || (prepared.cache_policy != RELOAD_IGNORING_LOCAL_DATA && !m_broken_bodies->contains(prepared.url)))
            return m_loop->session;
        if (!m_loop->uncached)
            m_loop->uncached = make_session();
        return m_loop->uncached;
    }

    std::shared_ptr<Loop> m_loop;
    std::shared_ptr<WaitingRoom> m_room; // touched on the loop thread only
    std::shared_ptr<MemoryCache> m_memory; // touched on the loop thread only
    bool m_wait_for_connectivity = false;
    std::shared_ptr<SoupTrust> m_trust;
    SoupCache* m_cache = nullptr; // set on the loop thread before the constructor returns
    guint m_per_host = 0;
    std::filesystem::path m_cache_dir;
    // Addresses whose body broke, which the cache may hold cut short; loop thread only.
    std::shared_ptr<std::set<std::string>> m_broken_bodies = std::make_shared<std::set<std::string>>();
    bool m_platform_cookies = false;
    bool m_ask_challenges = false;
    std::thread m_thread;
};

} // namespace

std::shared_ptr<Transport> soup_transport(const TransportConfig& config)
{
    // Only a transport that waits for connectivity watches the network.
    return std::make_shared<SoupTransport>(config, std::nullopt,
                                           config.wait_for_connectivity ? system_network() : nullptr);
}

std::shared_ptr<Transport> soup_transport_on(const TransportConfig& config, std::shared_ptr<Network> network)
{
    return std::make_shared<SoupTransport>(config, std::nullopt, std::move(network));
}

std::shared_ptr<Transport> soup_transport_trusting(const TransportConfig& config, std::string anchor_pem)
{
    return std::make_shared<SoupTransport>(config, std::move(anchor_pem),
                                           config.wait_for_connectivity ? system_network() : nullptr);
}

} // namespace zub_part_http
