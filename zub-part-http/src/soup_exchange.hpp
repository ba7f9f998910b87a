#pragma once

// One exchange of the libsoup transport: its state, shared by the code that
// sends it, times it, reads its body, keeps it for the memory tier,
// answers its challenges and holds it until the network comes.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <libsoup/soup.h>

#include "body_decoding.hpp"
#include "soup_loop.hpp"
#include "soup_memory_cache.hpp"
#include "soup_trust.hpp"

namespace zub_part_http::soup_exchange {

using soup::BodyDecoder;
using soup::error_of;
using soup::Loop;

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

// (Re)starts the exchange's wait for the network, bounded by its request's
// own time-out.
void arm(const ExchangeRef& x);
// Restarts that wait at every sign of progress while the request goes out.
void rearm_on_progress(const ExchangeRef& x);

// Asks the client about each HTTP authentication challenge of the exchange.
void watch_authentication(const ExchangeRef& x);

} // namespace zub_part_http::soup_exchange
