// The body of an exchange: read off its stream as the client grants chunks,
// decoded from its content codings, bounded in pace, its framing checked at
// its end; or served out of the memory tier.

#include "soup_body_reading.hpp"

#include "body_decoding.hpp"
#include "soup_exchange_memory.hpp"
#include "soup_wire_reading.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <variant>

#include <zub_base/g_owned.hpp>

namespace zub_part_http::soup_exchange {

namespace {

// A body slower than this over a whole request time-out is given up on, so
// that a peer cannot hold a fetch by sending a byte now and then.
constexpr std::uint64_t LOW_SPEED_BYTES_PER_SECOND = 1024;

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
    keep_whole(*x);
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
        keep_piece(*x, chunk);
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

} // namespace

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

namespace {

// The next piece of a response out of the memory tier, or its end.
void deliver_kept(const ExchangeRef& x)
{
    {
        std::lock_guard lock(x->mutex);
        x->reading = false;
    }
    auto piece = next_kept_piece(*x);
    if (!piece) {
        Metrics metrics;
        metrics.from_cache = true;
        x->emit(event::MetricsReport { std::move(metrics) });
        x->finish(std::nullopt);
        return;
    }
    x->emit(event::Data { std::move(*piece) });
    read_next(x);
}

} // namespace

void read_body(const ExchangeRef& x, GInputStream* stream)
{
    x->stream = stream;
    x->decoder = BodyDecoder::for_codings(
        soup_message_headers_get_list(soup_message_get_response_headers(x->message), "Content-Encoding"));
    x->emit(head_of(x->message, x->stream));
    read_next(x);
}

void serve_kept(const ExchangeRef& x, KeptResponse kept)
{
    event::Head head = head_of_kept(kept);
    x->serving = std::move(kept);
    x->emit(std::move(head));
    read_next(x);
}

} // namespace zub_part_http::soup_exchange
