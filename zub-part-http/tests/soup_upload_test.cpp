#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_part_http/client.hpp>
#include <zub_part_http/digest.hpp>
#include <zub_part_http/test_server.hpp>

#include "soup_transport.hpp"

using namespace zub_part_http;
using namespace std::chrono_literals;

namespace {

std::string pattern(std::size_t n)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return out;
}

// What the upload route answers for exactly these bytes.
std::string digest_line(std::string_view body) { return std::to_string(body.size()) + " " + hex(sha256(body)); }

// What a test can wait for: the writer let go of its reader, the reader was asked for bytes.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    bool destroyed = false;
    std::uint64_t handed_out = 0;
    bool released = false;

    template <class Pred>
    bool wait_for(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, pred);
    }
    void update(const std::function<void()>& change)
    {
        {
            std::lock_guard lock(mutex);
            change();
            changed.notify_all();
        }
    }
};

// Hands out `body` in pieces of at most `piece` bytes, then fails with
// `failure` when one is given, else ends; blocks before `block_at` bytes
// until released; an unbounded body never ends.
class ScriptedReader final : public Reader {
public:
    struct Script {
        std::string body;
        std::size_t piece = 65536;
        std::optional<std::string> failure;
        std::optional<std::uint64_t> block_at;
        bool unbounded = false;

        static Script of(std::string body, std::size_t piece = 65536)
        {
            Script s;
            s.body = std::move(body);
            s.piece = piece;
            return s;
        }
        Script failing(std::string text) &&
        {
            failure = std::move(text);
            return std::move(*this);
        }
        Script blocking_at(std::uint64_t at) &&
        {
            block_at = at;
            return std::move(*this);
        }
    };
    ScriptedReader(Script script, std::shared_ptr<Probe> probe) : m_script(std::move(script)), m_probe(std::move(probe)) {}
    ~ScriptedReader() override
    {
        if (m_probe)
            m_probe->update([&] { m_probe->destroyed = true; });
    }

    zub_base::Result<std::size_t, std::string> read(std::uint8_t* out, std::size_t size) override
    {
        if (m_script.block_at && m_at >= *m_script.block_at) {
            std::unique_lock lock(m_probe->mutex);
            m_probe->changed.wait(lock, [&] { return m_probe->released; });
        }
        std::size_t n = std::min(size, m_script.piece);
        if (m_script.unbounded) {
            std::fill(out, out + n, static_cast<std::uint8_t>('u'));
        } else {
            n = std::min<std::size_t>(n, m_script.body.size() - m_at);
            if (n == 0 && m_script.failure)
                return zub_base::Err { *m_script.failure };
            std::copy_n(m_script.body.data() + m_at, n, out);
        }
        m_at += n;
        if (m_probe)
            m_probe->update([&] { m_probe->handed_out = m_at; });
        return n;
    }

private:
    Script m_script;
    std::shared_ptr<Probe> m_probe;
    std::uint64_t m_at = 0;
};

Request streamed(const std::string& url, ScriptedReader::Script script, std::optional<std::uint64_t> length,
                 std::shared_ptr<Probe> probe = nullptr)
{
    Request request = Request::get(url);
    request.with_method(Method::Post);
    request.body.value = Payload::Stream { length, std::make_shared<SharedReader>(std::make_unique<ScriptedReader>(std::move(script), probe)) };
    return request;
}

struct UploadFixture : ::testing::Test {
    zub_part_http::testing::Server server = zub_part_http::testing::Server::start().value();
    Client client = ClientBuilder().transport(soup_transport(TransportConfig {})).build();
};

// A private directory for test files, removed afterwards.
using zub_base::testing::TempDir;

} // namespace

TEST_F(UploadFixture, TheServerReceivesExactlyTheStreamedBytes)
{
    struct Case {
        const char* why;
        std::size_t size;
        std::size_t piece;
        bool declared;
    };
    const Case cases[] = {
        { "empty, chunked", 0, 65536, false },
        { "empty, declared", 0, 65536, true },
        { "one full piece then the end", 65536, 65536, true },
        { "one byte past a piece", 65537, 65536, false },
        { "short reads", 100000, 1000, true },
        { "large, chunked", 12 * 1024 * 1024 + 5, 65536, false },
        { "large, declared", 12 * 1024 * 1024 + 5, 65536, true },
    };
    for (const auto& c : cases) {
        std::string body = pattern(c.size);
        auto length = c.declared ? std::optional<std::uint64_t>(c.size) : std::nullopt;
        auto result = client.fetch_future(streamed(server.url("/upload"), ScriptedReader::Script::of(body, c.piece), length)).wait();
        ASSERT_TRUE(result.is_ok()) << c.why << ": " << result.error().to_string();
        EXPECT_EQ(result.value().status, 200) << c.why;
        EXPECT_EQ(result.value().text(), digest_line(body)) << c.why;
    }
}

TEST_F(UploadFixture, FileBodiesAndProgress)
{
    TempDir dir { "zub-upload" };
    for (std::size_t size : { std::size_t { 0 }, std::size_t { 300001 } }) {
        std::string body = pattern(size);
        auto file = dir.path() / ("body-" + std::to_string(size));
        std::ofstream(file, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));

        std::mutex m;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
        Request request = Request::get(server.url("/upload"));
        request.with_method(Method::Post);
        request.body.value = file;
        request.progress = ProgressFn([&](std::uint64_t sent, std::optional<std::uint64_t> total) {
            std::lock_guard lock(m);
            progress.emplace_back(sent, total);
        });
        auto result = client.fetch_future(request).wait();
        ASSERT_TRUE(result.is_ok()) << size << ": " << result.error().to_string();
        EXPECT_EQ(result.value().text(), digest_line(body)) << size;

        std::lock_guard lock(m);
        if (size == 0)
            continue;
        ASSERT_FALSE(progress.empty()) << "libsoup reports the pieces it wrote";
        EXPECT_EQ(progress.back(), std::pair(std::uint64_t { size }, std::optional<std::uint64_t>(size)));
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress only grows";
    }

    Request missing = Request::get(server.url("/upload"));
    missing.with_method(Method::Post);
    missing.body.value = dir.path() / "not-there";
    auto refused = client.fetch_future(missing).wait();
    ASSERT_TRUE(refused.is_error()) << "a file that is gone is an error, not an empty body";
}

TEST_F(UploadFixture, ABrokenStreamFailsTheExchange)
{
    struct Case {
        const char* why;
        ScriptedReader::Script script;
        std::optional<std::uint64_t> length;
        const char* error;
    };
    const Case cases[] = {
        { "the reader fails mid-way", ScriptedReader::Script::of(pattern(200000)).failing("disk gone"), std::nullopt,
          "the request body stream failed: disk gone" },
        { "the reader fails mid-way, declared", ScriptedReader::Script::of(pattern(200000)).failing("disk gone"), 400000,
          "the request body stream failed: disk gone" },
        { "shorter than declared", ScriptedReader::Script::of(pattern(5000)), 9000, "the request body stream ended after 5000 of its declared 9000 bytes" },
        { "longer than declared", ScriptedReader::Script::of(pattern(5000)), 4000, "the request body stream is longer than its declared 4000 bytes" },
    };
    for (const auto& c : cases) {
        auto result = client.fetch_future(streamed(server.url("/upload"), c.script, c.length)).wait();
        ASSERT_TRUE(result.is_error()) << c.why << ": the server answered " << result.value().text();
        EXPECT_EQ(result.error(), HttpError::message(c.error)) << c.why;
    }

    Request once = streamed(server.url("/upload"), ScriptedReader::Script::of(pattern(10)), 10);
    ASSERT_TRUE(client.fetch_future(once).wait().is_ok());
    auto again = client.fetch_future(once).wait();
    ASSERT_TRUE(again.is_error());
    EXPECT_EQ(again.error(), HttpError::message("the request body stream was already sent"));
}

TEST_F(UploadFixture, ATimeOutOrCancelStopsTheWriter)
{
    {
        auto probe = std::make_shared<Probe>();
        Client limited = ClientBuilder().transport(soup_transport(TransportConfig {})).total_timeout(300ms).build();
        auto result = limited.fetch_future(streamed(server.url("/upload"), ScriptedReader::Script::of(pattern(100000)).blocking_at(65536), std::nullopt, probe)).wait();
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error(), HttpError::timed_out());
        probe->update([&] { probe->released = true; });
        EXPECT_TRUE(probe->wait_for([&] { return probe->destroyed; })) << "the writer ends once its reader returns";
    }
    {
        auto probe = std::make_shared<Probe>();
        ScriptedReader::Script endless;
        endless.unbounded = true;
        std::mutex m;
        std::condition_variable cv;
        bool called = false;
        auto cancel = client.fetch_cancellable(streamed(server.url("/upload"), endless, std::nullopt, probe),
                                               [&](zub_base::Result<Response, HttpError>) {
                                                   std::lock_guard lock(m);
                                                   called = true;
                                               });
        ASSERT_TRUE(probe->wait_for([&] { return probe->handed_out >= 1024 * 1024; })) << "the upload is under way";
        cancel();
        EXPECT_TRUE(probe->wait_for([&] { return probe->destroyed; })) << "a cancelled upload stops reading";
        std::lock_guard lock(m);
        EXPECT_FALSE(called) << "a cancelled fetch calls nobody";
    }
}

TEST_F(UploadFixture, FormsWithFilesGoOutAsStreams)
{
    TempDir dir { "zub-upload" };
    std::string content = pattern(70000);
    auto file = dir.path() / "photo.bin";
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));

    Form form;
    form.text("title", "holiday").file("photo", file, "photo.bin", "application/octet-stream");
    Request request = Request::get(server.url("/echo"));
    request.with_method(Method::Post).form(form);
    auto result = client.fetch_future(request).wait();
    ASSERT_TRUE(result.is_ok()) << result.error().to_string();
    EXPECT_EQ(result.value().header("content-type"), form.content_type());
    std::string body(result.value().body.begin(), result.value().body.end());
    EXPECT_NE(body.find("name=\"title\"\r\n\r\nholiday\r\n"), std::string::npos);
    EXPECT_NE(body.find("filename=\"photo.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--"
                        + form.boundary() + "--\r\n"),
              std::string::npos)
        << "the whole file, then the closing boundary";
}
