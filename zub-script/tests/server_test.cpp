// The automation server over real loopback connections: tokens, other users,
// malformed, endless and invalid lines, idle clients, the memory watch and
// the start-up rules.

#include "script_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/testing/temp_dir.hpp>

#include "server.hpp"

using namespace script_support;
using namespace std::chrono_literals;
using zub_script::detail::ServerOptions;

namespace {

// One client connection with line reads that give up after a time.
class Client {
public:
    explicit Client(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void send_text(std::string_view text) { (void)::send(m_fd.get(), text.data(), text.size(), MSG_NOSIGNAL); }
    // One line without its line feed; none when the time is up or the server closed.
    std::optional<std::string> line(std::chrono::milliseconds within = 3000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (auto lf = m_buffer.find('\n'); lf != std::string::npos) {
                std::string out = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return out;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { m_fd.get(), POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            ssize_t n = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed = true;
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // True when the server closed the connection within the time.
    bool closed_within(std::chrono::milliseconds within)
    {
        while (!closed) {
            if (!line(within) && !closed)
                return false;
        }
        return true;
    }
    bool connected = false;
    bool closed = false;

private:
    zub_base::Fd m_fd;
    std::string m_buffer;
};

class Server : public ::testing::Test {
protected:
    void start(ServerOptions options)
    {
        MainThread::get().run([this] { ui = std::make_unique<ScriptTree>(); });
        auto bound = zub_script::detail::bind_loopback(0);
        ASSERT_TRUE(bound.is_ok()) << bound.error();
        listener = bound.value();
        server = std::thread([this, options] { zub_script::detail::serve_listener(listener, options, &stop); });
    }
    void SetUp() override { start(zub_script::detail::default_options("s3cret")); }
    void TearDown() override
    {
        stop = true;
        server.join();
        ::close(listener.fd);
        MainThread::get().run([this] { ui.reset(); });
    }
    void restart(ServerOptions options)
    {
        TearDown();
        stop = false;
        start(std::move(options));
    }
    zub_script::detail::Listener listener;
    std::atomic<bool> stop { false };
    std::thread server;
    std::unique_ptr<ScriptTree> ui;
};

constexpr std::string_view BAD_TOKEN = R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})";

TEST_F(Server, TheTokenDecidesWhetherAStepRunsAndAWrongOneEndsTheConnection)
{
    // One guess per connection: a wrong token is answered and the client dropped.
    for (const char* wrong :
         { R"({"token":"wrong","step":{"op":"wait_idle"}})", R"({"token":"","step":{"op":"wait_idle"}})",
           R"({"token":"s3cret!","step":{"op":"wait_idle"}})" }) {
        SCOPED_TRACE(wrong);
        Client client(listener.port);
        ASSERT_TRUE(client.connected);
        client.send_text(std::string(wrong) + "\n"
                         + R"({"token":"s3cret","step":{"op":"wait_idle"}})"
                           "\n");
        EXPECT_EQ(client.line(), BAD_TOKEN);
        EXPECT_FALSE(client.line(300ms)) << "the right token after a wrong one was served";
        EXPECT_TRUE(client.closed_within(2000ms));
    }
    Client client(listener.port);
    client.send_text(R"({"step":{"op":"wait_idle"}})" "\n");
    EXPECT_EQ(client.line(), R"({"ok":false,"error":"bad request: missing field `token`","retryable":false,)"
                             R"("screenshot_unsupported":false})");
    // Spaces around the line and a carriage return before its end are fine.
    client.send_text("  " R"({"token":"s3cret","step":{"op":"wait_idle"}})" " \r\n");
    auto reply = client.line();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->rfind(R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":)", 0), 0u)
        << *reply;
    // A client that showed the token is dropped at a wrong one too.
    client.send_text(R"({"token":"wrong","step":{"op":"wait_idle"}})"
                     "\n");
    EXPECT_EQ(client.line(), BAD_TOKEN);
    EXPECT_TRUE(client.closed_within(2000ms));
}

TEST_F(Server, ALineThatIsNoJsonObjectEndsTheConnectionUntilTheTokenIsShown)
{
    struct Case {
        const char* line;
        bool closes;
    };
    const Case cases[] = {
        { R"({"token":"s3cret","step":{"op":"wait_idle"}} {})", true },
        { "", true },
        { "not json", true },
        { "[1, 2]", true },
        { "POST / HTTP/1.1", true },
        { R"({"token":"s3cret","step":{"op":"fly"}})", false },
        { R"({"token":"s3cret","token":"s3cret","step":{"op":"wait_idle"}})", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Client client(listener.port);
        client.send_text(std::string(c.line) + "\n");
        auto reply = client.line();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind(R"({"ok":false,"error":"bad request: )", 0), 0u) << *reply;
        if (c.closes) {
            EXPECT_TRUE(client.closed_within(2000ms));
            continue;
        }
        client.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})"
                         "\n");
        reply = client.line();
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos) << *reply;
    }
    // Once the token is shown, a malformed line is answered and the connection stays.
    Client client(listener.port);
    client.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})"
                     "\n");
    ASSERT_TRUE(client.line());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        client.send_text(std::string(c.line) + "\n");
        auto reply = client.line();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind(R"({"ok":false,"error":"bad request: )", 0), 0u) << *reply;
    }
    client.send_text(R"({"token":"s3cret","step":{"op":"tap","id":"nope","if_present":true}})" "\n");
    auto reply = client.line();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos);
}

// What a web page's fetch to the port sends: the request line and headers,
// then a body of request lines with the right token.
TEST_F(Server, AnHttpRequestCarryingRequestLinesRunsNoneAndHoldsNoOne)
{
    MainThread::get().run([this] { ui->button("go"); });
    const std::string body = std::string(R"({"token":"s3cret","step":{"op":"tap","id":"go"}})") + "\n"
        + R"({"token":"s3cret","step":{"op":"tap","id":"go"}})" + "\n";
    for (const char* method : { "POST", "PUT" }) {
        SCOPED_TRACE(method);
        Client page(listener.port);
        page.send_text(fmt::format("{} / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: text/plain\r\n"
                                   "Content-Length: {}\r\n\r\n{}",
                                   method, listener.port, body.size(), body));
        auto reply = page.line();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind(R"({"ok":false,"error":"bad request: )", 0), 0u) << *reply;
        EXPECT_TRUE(page.closed_within(2000ms));
        // The page's connection would stay open as long as its process liked;
        // the driver is served at once all the same.
        Client driver(listener.port);
        driver.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})"
                         "\n");
        auto served = driver.line(1000ms);
        ASSERT_TRUE(served);
        EXPECT_NE(served->find(R"("ok":true)"), std::string::npos);
    }
    EXPECT_EQ(MainThread::get().run([this] { return ui->names(); }), std::vector<std::string> {});
}

TEST_F(Server, ALineThatIsNotUtf8EndsTheConnectionWithoutAReply)
{
    Client client(listener.port);
    client.send_text("{\"token\":\"s3cret\xff\"}\n");
    EXPECT_TRUE(client.closed_within(2000ms));
}

TEST_F(Server, AnEndlessLineIsRefusedAndTheConnectionClosed)
{
    auto options = zub_script::detail::default_options("s3cret");
    options.max_line = 64 * 1024;
    restart(options);
    Client client(listener.port);
    client.send_text(std::string(100 * 1024, 'x'));
    EXPECT_EQ(client.line(), R"({"ok":false,"error":"bad request: request line longer than 65536 bytes",)"
                             R"("retryable":false,"screenshot_unsupported":false})");
    EXPECT_TRUE(client.closed_within(2000ms));
}

TEST_F(Server, AnIdleClientIsDroppedSoTheNextOneIsServed)
{
    auto options = zub_script::detail::default_options("s3cret");
    options.first_request_within = 300ms;
    restart(options);
    Client idle(listener.port);
    // Each client has its own first-request deadline, so the others speak at
    // once: the idle one must not hold them up, and they must not keep it alive.
    Client guesser(listener.port); // only guesses a token
    guesser.send_text(R"({"token":"guess","step":{"op":"wait_idle"}})"
                      "\n");
    EXPECT_EQ(guesser.line(), BAD_TOKEN);
    EXPECT_TRUE(guesser.closed_within(2000ms));
    EXPECT_TRUE(idle.closed_within(2000ms));
    Client driver(listener.port);
    driver.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    auto reply = driver.line();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos);
    // Having shown the token, the driver may think as long as it likes.
    std::this_thread::sleep_for(500ms);
    driver.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    EXPECT_TRUE(driver.line());
}

TEST_F(Server, APeerOfAnotherUserIsRefused)
{
    auto options = zub_script::detail::default_options("s3cret");
    options.owner = ::geteuid() + 1;
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == "zub_script" && r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });
    restart(options);
    Client client(listener.port);
    client.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    EXPECT_TRUE(client.closed_within(2000ms));
    EXPECT_FALSE(client.line(100ms));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], fmt::format("zub-script: refused a connection from user {}", ::geteuid()));
}

// A web page's fetch reaches the port from the engine's network process,
// which this application started: such a peer is refused before a byte is read.
TEST_F(Server, AProcessThisApplicationStartedIsRefused)
{
    std::vector<std::string> warnings;
    std::mutex mutex;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        std::lock_guard lock(mutex);
        if (r.target == "zub_script" && r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });
    MainThread::get().run([this] { ui->button("go"); });
    // Made before the fork: the child only makes system calls.
    const std::string request = R"({"token":"s3cret","step":{"op":"tap","id":"go"}})"
                                "\n";
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 0: closed without a reply; 1: answered; 2: neither within the time.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 3000) <= 0)
            ::_exit(2);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(MainThread::get().run([this] { return ui->names(); }), std::vector<std::string> {});
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(warnings,
                  (std::vector<std::string> { fmt::format(
                      "zub-script: refused a connection from process {}, which this application started", child) }));
    }
    // This process itself is no process it started.
    Client driver(listener.port);
    driver.send_text(request);
    ASSERT_TRUE(driver.line());
    EXPECT_EQ(MainThread::get().run([this] { return ui->names(); }),
              (std::vector<std::string> { "go:Pressed", "go:Tap" }));
}

TEST(ServerPeer, TheOwnerOfALoopbackPeerIsRead)
{
    auto bound = zub_script::detail::bind_loopback(0);
    ASSERT_TRUE(bound.is_ok());
    zub_base::Fd listening(bound->fd);
    Client client(bound->port);
    zub_base::Fd accepted(::accept(bound->fd, nullptr, nullptr));
    ASSERT_GE(accepted.get(), 0);
    EXPECT_EQ(zub_script::detail::peer_uid(accepted.get()), ::geteuid());
}

// A socket its process has closed is listed as root's whoever opened it:
// the peer cannot be proved, so it is refused whoever runs the server.
TEST(ServerPeer, APeerThatClosedBeforeTheAcceptIsNotProved)
{
    auto bound = zub_script::detail::bind_loopback(0);
    ASSERT_TRUE(bound.is_ok());
    zub_base::Fd listening(bound->fd);
    {
        Client client(bound->port);
        ASSERT_TRUE(client.connected);
        client.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    }
    std::this_thread::sleep_for(100ms);
    zub_base::Fd accepted(::accept(bound->fd, nullptr, nullptr));
    ASSERT_GE(accepted.get(), 0);
    EXPECT_EQ(zub_script::detail::peer_uid(accepted.get()), std::nullopt);
}

TEST_F(Server, AClientThatClosedBeforeTheAcceptGetsNoStepRun)
{
    std::vector<std::string> warnings;
    std::mutex mutex;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        std::lock_guard lock(mutex);
        if (r.target == "zub_script" && r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });
    // The server is busy with a driver, so the next client closes before it is accepted.
    std::optional<Client> driver(listener.port);
    driver->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    ASSERT_TRUE(driver->line());
    {
        Client gone(listener.port);
        ASSERT_TRUE(gone.connected);
        gone.send_text(R"({"token":"s3cret","step":{"op":"tap","id":"go"}})" "\n");
    }
    std::this_thread::sleep_for(100ms);
    driver->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    ASSERT_TRUE(driver->line());
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(warnings.empty());
    }
    driver.emplace(listener.port); // the old one closes: the server accepts the one that went
    driver->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    ASSERT_TRUE(driver->line());
    std::lock_guard lock(mutex);
    EXPECT_EQ(warnings, std::vector<std::string> { "zub-script: refused a connection from an unknown user" });
}

TEST_F(Server, ClientsWithoutTheTokenDoNotHoldUpTheOneThatHasIt)
{
    auto options = zub_script::detail::default_options("s3cret");
    options.first_request_within = 3000ms;
    restart(options);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<Client>(listener.port));
    idle[0]->send_text(R"({"token":"guess","step":{"op":"wait_idle"}})" "\n");
    EXPECT_EQ(idle[0]->line(), BAD_TOKEN);
    std::optional<Client> driver(listener.port);
    driver->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    // Well within one idle client's allowance, let alone forty.
    auto reply = driver->line(1500ms);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos);
    // Once the driver is done, the idle ones still go when their time is up.
    driver.reset();
    for (auto& client : idle)
        EXPECT_TRUE(client->closed_within(5000ms));
}

TEST_F(Server, AClientThatShowedTheTokenWhileAnotherWasServedIsAnsweredAfterIt)
{
    auto options = zub_script::detail::default_options("s3cret");
    options.first_request_within = 300ms;
    restart(options);
    std::optional<Client> first(listener.port);
    Client second(listener.port);
    std::this_thread::sleep_for(50ms);
    first->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    ASSERT_TRUE(first->line());
    second.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    EXPECT_FALSE(second.line(600ms)); // one client at a time
    first->send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    ASSERT_TRUE(first->line());
    first.reset(); // the second is served now
    auto reply = second.line();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos);
}

TEST_F(Server, AMemoryWatchStreamsSamplesBetweenReplies)
{
    Client client(listener.port);
    auto send = [&](const char* step) { client.send_text(fmt::format(R"({{"token":"s3cret","step":{}}})", step) + "\n"); };
    const std::string ok = R"({"ok":true,"retryable":false,"screenshot_unsupported":false})";
    auto is_sample = [](const std::optional<std::string>& line) {
        return line && line->rfind(R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"memory_sample":{"bytes":)", 0) == 0
            && line->ends_with(R"(,"metric":"physical_footprint"}})");
    };
    for (const char* bad : { R"({"op":"memory_watch","interval_ms":99})", R"({"op":"memory_watch","interval_ms":60001})" }) {
        send(bad);
        EXPECT_EQ(client.line(), R"({"ok":false,"error":"memory_watch interval must be 0 or 100..60000 ms","retryable":false,)"
                                 R"("screenshot_unsupported":false})");
    }
    send(R"({"op":"memory_watch","interval_ms":0})");
    EXPECT_EQ(client.line(), ok); // nothing to stop, no sample

    send(R"({"op":"memory_watch","interval_ms":100})");
    EXPECT_TRUE(is_sample(client.line())); // the first sample, at once
    EXPECT_EQ(client.line(), ok);
    EXPECT_TRUE(is_sample(client.line(1000ms)));
    EXPECT_TRUE(is_sample(client.line(1000ms)));

    // Replacing it: one last sample of the old watch, one first of the new, then the reply.
    send(R"({"op":"memory_watch","interval_ms":60000})");
    std::vector<std::string> lines;
    while (auto line = client.line(1000ms)) {
        lines.push_back(*line);
        if (*line == ok)
            break;
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), ok);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(is_sample(lines[i])) << lines[i];

    send(R"({"op":"memory_watch","interval_ms":0})");
    EXPECT_TRUE(is_sample(client.line()));
    EXPECT_EQ(client.line(), ok);
    EXPECT_FALSE(client.line(300ms));
}

TEST(ServerConfiguration, PortsAndTokens)
{
    struct Port {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Port ports[] = { { "8123", 8123 }, { "+8123", 8123 }, { "0", 0 },  { "65535", 65535 },
                           { "65536", {} },  { "8123 ", {} },   { "-1", {} }, { "", {} },
                           { "+", {} },      { "-", {} },       { "80a", {} }, { "000080", {} } };
    for (const Port& p : ports) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(zub_base::parse::port(p.text), p.port);
    }
    EXPECT_TRUE(zub_script::detail::tokens_equal("s3cret", "s3cret"));
    EXPECT_TRUE(zub_script::detail::tokens_equal("", ""));
    EXPECT_FALSE(zub_script::detail::tokens_equal("s3cret", "s3creT"));
    EXPECT_FALSE(zub_script::detail::tokens_equal("s3cret", std::string_view("s3cret\0", 7)));
    EXPECT_FALSE(zub_script::detail::tokens_equal("", "x"));
}

TEST(ServerStart, ListensOnlyWithBothVariablesAndATokenAndLogsItsPort)
{
    MainThread::get();
    std::mutex mutex;
    std::vector<std::string> logged;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == "zub_script") {
            std::lock_guard lock(mutex);
            logged.emplace_back(r.message);
        }
    });
    auto messages = [&] {
        std::lock_guard lock(mutex);
        return logged;
    };
    using zub_base::testing::ScopedEnv;
    struct Case {
        const char* port;
        const char* token;
        std::vector<std::string> logs;
    };
    const Case refused[] = {
        { "0", nullptr, {} },
        { nullptr, "s3cret", {} },
        { "0", "", { "zub-script: ZUBSCRIPT_TOKEN is empty; the automation server stays off" } },
        { "-1", "s3cret", {} },
        { "65536", "s3cret", {} },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << (c.port ? c.port : "(unset)") << " / " << (c.token ? c.token : "(unset)"));
        ScopedEnv port("ZUBSCRIPT_PORT", c.port);
        ScopedEnv token("ZUBSCRIPT_TOKEN", c.token);
        {
            std::lock_guard lock(mutex);
            logged.clear();
        }
        zub_script::init();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(messages(), c.logs);
        EXPECT_EQ(std::getenv("ZUBSCRIPT_TOKEN"), nullptr) << "left for the processes started after";
    }

    // A port of 0 lets the system pick one; the log says which.
    ScopedEnv port("ZUBSCRIPT_PORT", "0");
    ScopedEnv token("ZUBSCRIPT_TOKEN", "s3cret");
    {
        std::lock_guard lock(mutex);
        logged.clear();
    }
    MainThread::get().run([] { (void)new ScriptTree(); }); // the application's tree, for the rest of the process
    zub_script::init();
    EXPECT_EQ(std::getenv("ZUBSCRIPT_TOKEN"), nullptr);
    std::optional<std::uint16_t> bound;
    for (int i = 0; i < 50 && !bound; ++i) {
        std::this_thread::sleep_for(50ms);
        for (const auto& m : messages())
            if (m.rfind("zub-script: listening on 127.0.0.1:", 0) == 0)
                bound = static_cast<std::uint16_t>(std::stoi(m.substr(35)));
    }
    ASSERT_TRUE(bound);
    Client client(*bound);
    client.send_text(R"({"token":"s3cret","step":{"op":"wait_idle"}})" "\n");
    auto reply = client.line();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos);
}

} // namespace
