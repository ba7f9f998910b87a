// The libsoup transport: one session on a thread of its own, the exchanges
// it starts there, and the platform's cookies and cache.

#include "soup_transport.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <libsoup/soup.h>
#include <pthread.h>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>

#include "soup_address_policy.hpp"
#include "soup_basic_auth.hpp"
#include "soup_body_reading.hpp"
#include "soup_exchange.hpp"
#include "soup_exchange_memory.hpp"
#include "soup_loop.hpp"
#include "soup_memory_cache.hpp"
#include "soup_network.hpp"
#include "soup_platform.hpp"
#include "soup_trust.hpp"
#include "soup_upload.hpp"
#include "soup_waiting_room.hpp"
#include "soup_websocket.hpp"

namespace zub_part_http {

namespace {

using soup::Loop;

// The one request cache policy besides the protocol's own (0) that libsoup can serve.
constexpr std::uint8_t RELOAD_IGNORING_LOCAL_DATA = 1;

using namespace soup_exchange;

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
    read_body(*x, stream);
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
            if (auto answer = answer_from_memory(*x, m_memory, prepared)) {
                if (auto* kept = std::get_if<KeptResponse>(&*answer))
                    serve_kept(x, std::move(*kept));
                else
                    x->finish(std::move(std::get<HttpError>(*answer)));
                return;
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
