#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <zub_part_http/client.hpp>

#include "soup_transport.hpp"

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

// A small libsoup server on 127.0.0.1 with a thread and main context of its own.
class LoopbackServer {
public:
    LoopbackServer()
    {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;
        m_thread = std::thread([&] {
            g_main_context_push_thread_default(m_context);
            m_server = soup_server_new(nullptr, nullptr);
            soup_server_add_handler(m_server, nullptr, &LoopbackServer::handle, this, nullptr);
            GError* error = nullptr;
            if (soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
                GSList* uris = soup_server_get_uris(m_server);
                m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            } else {
                g_error_free(error);
            }
            {
                std::lock_guard lock(m);
                ready = true;
                cv.notify_all();
            }
            g_main_loop_run(m_loop);
            g_object_unref(m_server);
            while (g_main_context_iteration(m_context, FALSE)) {
            }
            g_main_context_pop_thread_default(m_context);
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ready; });
    }
    ~LoopbackServer()
    {
        g_main_context_invoke(m_context, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path); }
    int port() const { return m_port; }

    std::mutex mutex;
    std::vector<std::string> cookies_seen; // the Cookie header of each /cookie request

private:
    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LoopbackServer*>(data);
        std::string p = path;
        SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
        auto reply = [&](guint status, std::string_view body, const char* type = "text/plain") {
            soup_server_message_set_status(msg, status, nullptr);
            soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
        };
        if (p == "/hello") {
            reply(200, "hello");
        } else if (p.rfind("/redirect/", 0) == 0) {
            int n = std::stoi(p.substr(10));
            std::string next = n > 1 ? "/redirect/" + std::to_string(n - 1) : "/hello";
            soup_message_headers_replace(out, "Location", next.c_str());
            reply(302, "");
        } else if (p == "/cookie") {
            const char* sent = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Cookie");
            {
                std::lock_guard lock(self->mutex);
                self->cookies_seen.push_back(sent ? sent : "");
            }
            soup_message_headers_append(out, "Set-Cookie", "a=1; Path=/");
            soup_message_headers_append(out, "Set-Cookie", "b=2; Path=/");
            reply(200, "ok");
        } else if (p == "/echo") {
            SoupMessageBody* body = soup_server_message_get_request_body(msg);
            GBytes* all = soup_message_body_flatten(body);
            gsize size = 0;
            const char* data_ptr = static_cast<const char*>(g_bytes_get_data(all, &size));
            const char* type = soup_message_headers_get_content_type(soup_server_message_get_request_headers(msg), nullptr);
            std::string text = std::string(soup_server_message_get_method(msg)) + " " + (type ? type : "-") + " "
                + std::string(data_ptr ? data_ptr : "", size);
            g_bytes_unref(all);
            reply(200, text);
        } else if (p == "/big") {
            reply(200, std::string(1 << 20, 'z'), "application/octet-stream");
        } else if (p == "/stall") {
            // Never answered: the client's time limit or cancel must end it.
            soup_server_message_pause(msg);
        } else {
            reply(404, "missing");
        }
    }

    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    SoupServer* m_server = nullptr;
    std::thread m_thread;
    int m_port = 0;
};

Client soup_client(ClientBuilder builder = {}) { return builder.transport(soup_transport(TransportConfig {})).build(); }

} // namespace

TEST(SoupTransport, FetchesAndReportsTheHead)
{
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    Client client = soup_client();
    auto result = client.fetch_future(Request::get(server.url("/hello"))).wait();
    ASSERT_TRUE(result.is_ok()) << result.error().to_string();
    const Response& r = result.value();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.text(), "hello");
    EXPECT_EQ(r.url, server.url("/hello"));
    EXPECT_EQ(find_header(r.headers, "content-type"), std::optional<std::string>("text/plain"));
    ASSERT_TRUE(r.metrics);
    EXPECT_EQ(r.metrics->remote_address, std::optional<std::string>("127.0.0.1"));

    auto missing = client.fetch_future(Request::get(server.url("/nothing"))).wait();
    ASSERT_TRUE(missing.is_ok()) << "a non-success status is a response";
    EXPECT_EQ(missing.value().status, 404);
}

TEST(SoupTransport, TheClientFollowsRedirectsItself)
{
    LoopbackServer server;
    std::vector<std::string> hops;
    std::mutex m;
    Client client = soup_client(ClientBuilder().redirects(Redirects::follow(3)).on_redirect([&](Hop hop, RedirectReply reply) {
        {
            std::lock_guard lock(m);
            hops.push_back(hop.to);
        }
        std::move(reply).follow();
    }));
    auto result = client.fetch_future(Request::get(server.url("/redirect/3"))).wait();
    ASSERT_TRUE(result.is_ok()) << result.error().to_string();
    EXPECT_EQ(result.value().text(), "hello");
    EXPECT_EQ(result.value().url, server.url("/hello"));
    EXPECT_EQ(hops, (std::vector<std::string> { server.url("/redirect/2"), server.url("/redirect/1"), server.url("/hello") }));

    auto too_many = client.fetch_future(Request::get(server.url("/redirect/4"))).wait();
    ASSERT_TRUE(too_many.is_error());
    EXPECT_EQ(too_many.error(), HttpError::too_many_redirects());

    Client never = soup_client(ClientBuilder().redirects(Redirects::never()));
    auto stopped = never.fetch_future(Request::get(server.url("/redirect/1"))).wait();
    ASSERT_TRUE(stopped.is_ok());
    EXPECT_EQ(stopped.value().status, 302) << "libsoup never follows on its own";
}

TEST(SoupTransport, CookiesGoThroughTheClientsJar)
{
    LoopbackServer server;
    auto jar = std::make_shared<CookieJar>();
    Client client = soup_client(ClientBuilder().cookies(CookiePolicy::with_jar(jar)));
    ASSERT_TRUE(client.fetch_future(Request::get(server.url("/cookie"))).wait().is_ok());
    ASSERT_TRUE(client.fetch_future(Request::get(server.url("/cookie"))).wait().is_ok());
    EXPECT_EQ(jar->cookies().size(), 2u) << "both Set-Cookie headers reach the jar";
    std::lock_guard lock(server.mutex);
    ASSERT_EQ(server.cookies_seen.size(), 2u);
    EXPECT_EQ(server.cookies_seen[0], "");
    EXPECT_EQ(server.cookies_seen[1], "a=1; b=2");
}

TEST(SoupTransport, BodiesAreSentAndStreamedOnDemand)
{
    LoopbackServer server;
    Client client = soup_client();
    Request post = Request::get(server.url("/echo"));
    post.with_method(Method::Post).bytes(Bytes { 'h', 'i' }).header("Content-Type", "text/x-test");
    auto echoed = client.fetch_future(post).wait();
    ASSERT_TRUE(echoed.is_ok()) << echoed.error().to_string();
    EXPECT_EQ(echoed.value().text(), "POST text/x-test hi");

    auto streaming = client.send_future(Request::get(server.url("/big"))).wait();
    ASSERT_TRUE(streaming.is_ok()) << streaming.error().to_string();
    Body body = std::move(streaming).value().into_body();
    std::size_t total = 0, chunks = 0;
    for (;;) {
        auto item = body.next_blocking();
        ASSERT_FALSE(std::holds_alternative<HttpError>(item)) << std::get<HttpError>(item).to_string();
        if (std::holds_alternative<BodyEnd>(item))
            break;
        total += std::get<Bytes>(item).size();
        ++chunks;
    }
    EXPECT_EQ(total, std::size_t { 1 } << 20);
    EXPECT_GT(chunks, 1u) << "the body arrives in chunks";
}

TEST(SoupTransport, TimeOutsAndCancels)
{
    LoopbackServer server;
    Client client = soup_client(ClientBuilder().total_timeout(300ms));
    auto timed = client.fetch_future(Request::get(server.url("/stall"))).wait();
    ASSERT_TRUE(timed.is_error());
    EXPECT_EQ(timed.error(), HttpError::timed_out());

    std::mutex m;
    std::condition_variable cv;
    bool called = false;
    Client plain = soup_client();
    auto cancel = plain.fetch_cancellable(Request::get(server.url("/stall")), [&](zub_base::Result<Response, HttpError>) {
        std::lock_guard lock(m);
        called = true;
        cv.notify_all();
    });
    cancel();
    std::unique_lock lock(m);
    EXPECT_FALSE(cv.wait_for(lock, 200ms, [&] { return called; })) << "a cancelled fetch calls nobody";

    auto refused = ClientBuilder().transport(soup_transport(TransportConfig {})).build().fetch_future(Request::get("http://127.0.0.1:1/")).wait();
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error(), HttpError::connection());
}
