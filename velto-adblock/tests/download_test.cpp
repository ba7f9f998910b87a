#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_part_http/request.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_names.hpp>
#include <zub_part_http/test_server.hpp>

#include <velto_adblock/adblock.hpp>

#include "lib/inner.hpp"
#include "support.hpp"

namespace velto_adblock {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::run;
using zub_part_http::Headers;
using zub_part_http::HttpError;
using zub_part_http::Prepared;
using zub_part_http::Reply;

struct Seen {
    std::string url;
    Headers headers;
    std::optional<std::string> header(std::string_view name) const { return zub_part_http::find_header(headers, name); }
};

struct Downloads : ::testing::Test {
    testing::TempDir dir;
    zub_part_http::Simulation sim;
    std::shared_ptr<testing::FixedClock> clock = std::make_shared<testing::FixedClock>(1'000'000);
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Seen>> seen = std::make_shared<std::vector<Seen>>();
    std::optional<AdBlock> blocker;

    void SetUp() override { sim.set_strict(true); }

    void serve(std::string url, zub_base::SharedFunction<Reply(const Prepared&)> reply)
    {
        auto l = lock;
        auto s = seen;
        sim.handle([url](std::string_view, std::string_view u) { return u == url; },
                   [l, s, reply](const Prepared& p) -> zub_base::Result<Reply, HttpError> {
                       {
                           std::lock_guard g(*l);
                           s->push_back(Seen { p.url, p.headers });
                       }
                       return reply(p);
                   });
    }
    void serve(std::string url, std::uint16_t status, std::string body, Headers headers = {})
    {
        serve(std::move(url), [status, body, headers](const Prepared&) {
            Reply r = Reply::of(status, body);
            r.headers = headers;
            return r;
        });
    }
    std::vector<Seen> requests()
    {
        std::lock_guard g(*lock);
        return *seen;
    }
    AdBlock& make(std::chrono::milliseconds deadline = 300'000ms)
    {
        auto b = AdBlock::builder();
        b.with_dir(dir.path()).with_clock(clock).with_client(zub_part_http::ClientBuilder().transport(sim.transport()).build());
        b.settings.level = Level::off();
        b.download_deadline = deadline;
        auto built = b.build();
        EXPECT_TRUE(built);
        blocker.emplace(std::move(built).value());
        return *blocker;
    }
    FetchResults fetch(std::vector<Source> sources, bool force)
    {
        return run(fetch_sources(blocker->inner(), std::move(sources), force));
    }
    ListState state(const SourceId& id) { return read_state(dir.path())[id]; }
};

Source list(std::string id, std::vector<std::string> urls)
{
    Source s = Source::custom(urls.empty() ? "https://none.example/" : urls.front());
    s.id = SourceId(std::move(id));
    s.urls = std::move(urls);
    return s;
}

const std::string LIST = "[Adblock Plus 2.0]\n! Title: Test List\n! Expires: 2 days\n||ads.example^\nsite.example##.ad\n";

TEST_F(Downloads, ConditionalRequestsCarryTheAcceptHeader)
{
    make();
    serve("https://lists.example/a.txt", 200, LIST, { { "ETag", "\"v1\"" }, { "Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT" } });
    Source s = list("a", { "https://lists.example/a.txt" });
    FetchResults first = fetch({ s }, false);
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_EQ(first.results[0].second, UpdateOutcome::updated());
    EXPECT_TRUE(first.changed);
    ListState st = state(s.id);
    EXPECT_EQ(st.url, "https://lists.example/a.txt");
    EXPECT_EQ(st.etag, "\"v1\"");
    EXPECT_EQ(st.refresh_secs, 2u * 86400);
    EXPECT_EQ(st.content_hash, content_hash(LIST));
    EXPECT_EQ(st.rules, (RuleCounts { 1, 1, 0 }));
    EXPECT_EQ(st.changed_at, 1'000'000u);
    EXPECT_EQ(testing::read_text(list_path(dir.path(), s.id)), LIST);
    auto r0 = requests().at(0);
    EXPECT_EQ(r0.header("Accept"), "text/plain, */*;q=0.5");
    EXPECT_EQ(r0.header("If-None-Match"), std::nullopt);

    // Not due an hour later; forced, it asks conditionally and keeps its copy on 304.
    clock->set(1'003'600);
    EXPECT_EQ(fetch({ s }, false).results[0].second, UpdateOutcome::not_due());
    EXPECT_EQ(requests().size(), 1u);
    zub_part_http::Simulation fresh;
    sim = fresh;
    sim.set_strict(true);
    make();
    serve("https://lists.example/a.txt", 304, "");
    FetchResults again = fetch({ s }, true);
    EXPECT_EQ(again.results[0].second, UpdateOutcome::not_modified());
    EXPECT_FALSE(again.changed);
    auto r1 = requests().back();
    EXPECT_EQ(r1.header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(r1.header("If-Modified-Since"), "Tue, 15 Nov 1994 12:45:26 GMT");
    ListState kept = state(s.id);
    EXPECT_EQ(kept.changed_at, 1'000'000u);
    EXPECT_EQ(kept.fetched_at, 1'003'600u);
    EXPECT_EQ(kept.content_hash, st.content_hash);
    EXPECT_EQ(kept.rules, st.rules);
}

TEST_F(Downloads, SecondAddressAndConditionsPerAddress)
{
    make();
    serve("https://one.example/l", 500, "");
    serve("https://two.example/l", 200, LIST, { { "ETag", "\"e\"" } });
    Source s = list("two-addresses", { "https://one.example/l", "https://two.example/l" });
    EXPECT_EQ(fetch({ s }, true).results[0].second, UpdateOutcome::updated());
    EXPECT_EQ(state(s.id).url, "https://two.example/l");
    (void)fetch({ s }, true);
    auto all = requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].url, "https://one.example/l");
    EXPECT_EQ(all[2].header("If-None-Match"), std::nullopt);
    EXPECT_EQ(all[3].header("If-None-Match"), "\"e\"");
}

TEST_F(Downloads, FailureMessages)
{
    make();
    serve("https://x.example/304", 304, "");
    serve("https://x.example/html", 200, "\xEF\xBB\xBF  <!DOCTYPE html><p>hi");
    serve("https://x.example/empty", 200, "! nothing\n");
    serve("https://x.example/404", 404, "");
    struct Case {
        std::vector<std::string> urls;
        std::string message;
    } cases[] = {
        { { "https://x.example/304" }, "https://x.example/304: HTTP 304" },
        { { "https://x.example/html" }, "https://x.example/html: the response is an HTML page, not a filter list" },
        { { "https://x.example/empty" }, "https://x.example/empty: the list has no rules" },
        { { "https://x.example/404" }, "https://x.example/404: HTTP 404" },
        { {}, "the list has no download URL" },
        { { "https://x.example/404", "https://x.example/empty" }, "https://x.example/empty: the list has no rules" },
    };
    int n = 0;
    for (const Case& c : cases) {
        Source s = list("case-" + std::to_string(n++), c.urls);
        auto r = fetch({ s }, false);
        EXPECT_EQ(r.results[0].second, UpdateOutcome::failed(c.message));
        ListState st = state(s.id);
        EXPECT_EQ(st.failures, 1u);
        ASSERT_TRUE(st.next_fetch);
        EXPECT_GE(*st.next_fetch, 1'000'900u);
        EXPECT_LE(*st.next_fetch, 1'000'990u);
    }
}

TEST_F(Downloads, AFailureKeepsTheStoredCopy)
{
    make();
    serve("https://x.example/l", [n = std::make_shared<int>(0)](const Prepared&) {
        return Reply::of(200, (*n)++ == 0 ? LIST : std::string("<html>"));
    });
    Source s = list("kept", { "https://x.example/l" });
    (void)fetch({ s }, true);
    ListState good = state(s.id);
    (void)fetch({ s }, true);
    ListState after = state(s.id);
    EXPECT_EQ(after.content_hash, good.content_hash);
    EXPECT_EQ(after.changed_at, good.changed_at);
    EXPECT_EQ(after.failures, 1u);
    EXPECT_EQ(testing::read_text(list_path(dir.path(), s.id)), LIST);
}

TEST_F(Downloads, SizeLimit)
{
    make();
    std::string exact;
    exact.reserve(16777216);
    while (exact.size() + 12 <= 16777216)
        exact += "||a.example^\n" + std::string();
    exact.resize(16777216, '\n');
    serve("https://x.example/exact", 200, exact);
    serve("https://x.example/over", 200, exact + "x");
    EXPECT_EQ(fetch({ list("exact", { "https://x.example/exact" }) }, true).results[0].second, UpdateOutcome::updated());
    EXPECT_EQ(fetch({ list("over", { "https://x.example/over" }) }, true).results[0].second,
              UpdateOutcome::failed("https://x.example/over: the list is larger than 16777216 bytes"));
}

TEST_F(Downloads, ATricklingServerDoesNotHoldThePass)
{
    make(300ms);
    auto conditions = sim.conditions();
    conditions.bandwidth = 20; // bytes a second: far below the idle limit, far past the whole-exchange one
    sim.set_conditions(conditions);
    serve("https://slow.example/l", [](const Prepared&) {
        Reply r;
        r.status = 200;
        for (char c : LIST)
            r.chunks.push_back(zub_part_http::Bytes { static_cast<std::uint8_t>(c) });
        return r;
    });
    auto start = std::chrono::steady_clock::now();
    auto r = fetch({ list("slow", { "https://slow.example/l" }) }, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(r.results[0].second, UpdateOutcome::failed("https://slow.example/l: " + HttpError::timed_out().to_string()));
}

TEST_F(Downloads, CheckListAndStage)
{
    make();
    for (const char* bad : { "http://x.example/l", "https://x.example/a b", "https://", "https:///path" }) {
        auto r = run(blocker->check_list(bad));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "a filter list address must start with https://") << bad;
    }
    serve("https://mine.example/list.txt", 200, LIST);
    auto ok = run(blocker->check_list("  https://mine.example/list.txt "));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value().source.title, "Test List");
    EXPECT_EQ(ok.value().source.id, SourceId::custom("https://mine.example/list.txt"));
    EXPECT_EQ(ok.value().rules, (RuleCounts { 1, 1, 0 }));
    serve("https://mine.example/broken", 404, "");
    EXPECT_EQ(run(blocker->check_list("https://mine.example/broken")).error(), "https://mine.example/broken: HTTP 404");

    // Staging downloads only what is not on disk, then compiles.
    Settings settings;
    settings.level = Level::custom({ ok.value().source.id }, DocumentBlocking::Off, SameSiteBlocking::Off);
    settings.custom = { ok.value().source };
    int before = static_cast<int>(requests().size());
    StageReport report = run(blocker->stage(settings));
    EXPECT_TRUE(report.results.empty());
    EXPECT_TRUE(report.missing.empty());
    EXPECT_FALSE(report.error);
    EXPECT_EQ(static_cast<int>(requests().size()), before);
    blocker->set_settings(settings);
    EXPECT_TRUE(blocker->compiled_for("x.example")) << "staging compiled the level";
}

TEST_F(Downloads, OneUpdatePassAtATime)
{
    make();
    blocker->set_level(Level::custom({ SourceId("hold") }, DocumentBlocking::Off, SameSiteBlocking::Off));
    Settings s = blocker->settings();
    Source held = list("hold", { "https://hold.example/l" });
    s.custom = { held };
    blocker->set_settings(s);
    serve("https://hold.example/l", [](const Prepared&) {
        Reply r = Reply::of(200, LIST);
        r.head_delay = 200ms;
        return r;
    });
    auto first = blocker->update(true);
    // Started up to its first wait: the pass is downloading.
    struct Noop {
        static std::uintptr_t clone(std::uintptr_t d) { return d; }
        static void none(std::uintptr_t) {}
        static void drop(std::uintptr_t) noexcept {}
    };
    static const zub_async::WakerVTable vtable { &Noop::clone, &Noop::none, &Noop::none, &Noop::drop };
    zub_async::Waker waker(&vtable, 0);
    zub_async::Context cx(waker);
    ASSERT_TRUE(first.poll(cx).is_pending());
    UpdateReport second = run(blocker->update(true));
    EXPECT_TRUE(second.already_running);
    EXPECT_TRUE(second.results.empty());
    UpdateReport done = zub_async::block_on(first);
    EXPECT_FALSE(done.already_running);
    ASSERT_EQ(done.results.size(), 1u);
    EXPECT_TRUE(done.recompiled);
}

TEST_F(Downloads, UpdateNowAskedDuringTheCyclesPassFetchesTheListsThatWereNotDue)
{
    Source held = list("hold", { "https://hold.example/l" });
    Source mine = list("mine", { "https://mine.example/l" });
    // Downloaded a moment ago: not due for the cycle's own pass.
    ListStates states;
    testing::store_list(dir.path(), states, mine.id, LIST);
    states[mine.id].url = mine.urls.front();
    states[mine.id].fetched_at = 1'000'000;
    states[mine.id].next_fetch = 1'000'000 + 86400;
    ASSERT_TRUE(write_state(dir.path(), states));
    make();
    Settings s = blocker->settings();
    s.level = Level::custom({ held.id, mine.id }, DocumentBlocking::Off, SameSiteBlocking::Off);
    s.custom = { held, mine };
    blocker->set_settings(s);
    serve("https://hold.example/l", [](const Prepared&) {
        Reply r = Reply::of(200, LIST);
        r.head_delay = 200ms;
        return r;
    });
    serve("https://mine.example/l", 200, LIST);
    struct Noop {
        static std::uintptr_t clone(std::uintptr_t d) { return d; }
        static void none(std::uintptr_t) { }
        static void drop(std::uintptr_t) noexcept { }
    };
    static const zub_async::WakerVTable vtable { &Noop::clone, &Noop::none, &Noop::none, &Noop::drop };
    zub_async::Waker waker(&vtable, 0);
    zub_async::Context cx(waker);
    // The cycle's pass, downloading the list that is due.
    auto cycle = blocker->update(false);
    ASSERT_TRUE(cycle.poll(cx).is_pending());
    UpdateReport asked = run(blocker->update(true));
    EXPECT_TRUE(asked.already_running);
    UpdateReport done = zub_async::block_on(cycle);
    auto fetched = [&](const std::string& url) {
        auto all = requests();
        return std::count_if(all.begin(), all.end(), [&](const Seen& r) { return r.url == url; });
    };
    EXPECT_EQ(fetched("https://mine.example/l"), 1)
        << "the list that was not due is fetched once the running pass is done";
    EXPECT_GE(fetched("https://hold.example/l"), 1);
    bool mine_updated = std::any_of(done.results.begin(), done.results.end(), [&](const auto& r) {
        return r.first == mine.id && r.second.kind != UpdateOutcome::Kind::NotDue;
    });
    EXPECT_TRUE(mine_updated);
}

TEST_F(Downloads, StartArmsTheCycleAndStopCancelsIt)
{
    make();
    blocker->start();
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard g(blocker->inner()->timer_lock);
            if (blocker->inner()->timer)
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    {
        std::lock_guard g(blocker->inner()->timer_lock);
        EXPECT_TRUE(blocker->inner()->timer);
    }
    blocker->stop();
    EXPECT_FALSE(blocker->inner()->started.load());
    std::lock_guard g(blocker->inner()->timer_lock);
    EXPECT_FALSE(blocker->inner()->timer);
}

// A state file that cannot be read, beside intact lists: the lists still block.
TEST_F(Downloads, ADamagedStateFileIsMadeAgainFromTheListsOnDisk)
{
    Source kept = list("kept", { "https://lists.example/kept.txt" });
    Source unread = list("unread", { "https://lists.example/unread.txt" });
    Source absent = list("absent", { "https://lists.example/absent.txt" });
    testing::write_text(list_path(dir.path(), kept.id), LIST);
    testing::write_text(list_path(dir.path(), unread.id), "<html>not a list</html>");
    testing::write_text(dir.path() / "state.json", "{\"version\":1,\"lists\":{\"kept\":");
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });

    auto b = AdBlock::builder();
    b.with_dir(dir.path()).with_clock(clock).with_client(zub_part_http::ClientBuilder().transport(sim.transport()).build());
    b.settings.level = Level::off();
    b.settings.custom = { kept, unread, absent };
    auto built = b.build();
    ASSERT_TRUE(built);
    blocker.emplace(std::move(built).value());

    ListState rebuilt = state(kept.id);
    EXPECT_EQ(rebuilt.content_hash, content_hash(LIST));
    EXPECT_EQ(rebuilt.rules, (RuleCounts { 1, 1, 0 }));
    EXPECT_EQ(rebuilt.url, "https://lists.example/kept.txt");
    EXPECT_EQ(rebuilt.next_fetch, 1'000'000u) << "refreshed at the next update";
    EXPECT_EQ(state(unread.id).content_hash, std::nullopt);
    EXPECT_EQ(state(absent.id).content_hash, std::nullopt);
    EXPECT_EQ(testing::read_text(dir.path() / "state.json.corrupt"), "{\"version\":1,\"lists\":{\"kept\":");

    // The rebuilt list is an input of the engine: blocking does not wait for a download.
    Settings with_kept = blocker->settings();
    Level level = Level::custom({ kept.id }, DocumentBlocking::Off, SameSiteBlocking::Off);
    auto [inputs, missing] = blocker->inner()->inputs_in(with_kept, level);
    ASSERT_EQ(inputs.size(), 1u) << missing.size() << " missing, " << (missing.empty() ? std::string() : missing[0].text());
    EXPECT_EQ(inputs[0].content_hash, content_hash(LIST));

    auto said = [&](std::string_view part) {
        return std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
    };
    EXPECT_EQ(said("state.json is damaged; its lists' states are made again from the lists on disk"), 1);
    EXPECT_EQ(said("moved it aside to"), 1);
    EXPECT_EQ(said("took the state of kept from its list on disk"), 1);
    EXPECT_EQ(said("list unread on disk cannot be read"), 1);
}

// Every hop of a list download over the real transport, against loopback
// servers: one stands in for a public host, the others are this machine's.
struct ListRedirects : ::testing::Test {
    testing::TempDir dir;
    const zub_part_http::testing::TestCertificates& certificates
        = zub_part_http::testing::TestCertificates::shared().value();
    zub_part_http::testing::Server standing_in = zub_part_http::testing::Server::start_tls(certificates).value();
    zub_part_http::testing::Server local = zub_part_http::testing::Server::start_tls(certificates).value();
    zub_part_http::testing::Server plain = zub_part_http::testing::Server::start().value();
    std::shared_ptr<void> counted = zub_part_http::testing::count_as_public(standing_in.address());
    std::optional<AdBlock> blocker;

    void SetUp() override
    {
        // The blocker's own client, as the application gets it, trusting the test authority.
        zub_part_http::Session::global().set_provider(zub_part_http::testing::trusting(certificates.authority_pem));
        auto b = AdBlock::builder();
        b.with_dir(dir.path()).with_clock(std::make_shared<testing::FixedClock>(1'000'000));
        b.settings.level = Level::off();
        auto built = b.build();
        ASSERT_TRUE(built);
        blocker.emplace(std::move(built).value());
        blocker->inner()->public_stand_ins.insert(standing_in.address());
    }
    void TearDown() override { zub_part_http::Session::global().set_provider(std::nullopt); }

    static std::string redirect_to(const zub_part_http::testing::Server& from, std::string_view target)
    {
        std::string escaped;
        for (unsigned char c : target) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
        return from.url("/redirect-to?url=" + escaped);
    }
    UpdateOutcome download(const std::string& address)
    {
        Source s = Source::custom(address);
        FetchResults got = run(fetch_sources(blocker->inner(), { s }, true));
        EXPECT_EQ(got.results.size(), 1u);
        return got.results.empty() ? UpdateOutcome {} : got.results[0].second;
    }
};

TEST_F(ListRedirects, APublicListNeverTurnsToPlainHttpNorToThisMachine)
{
    std::string local_port = std::to_string(local.port());
    struct Case {
        std::string target;
        const zub_part_http::testing::Server* reached;
        const char* why;
    };
    const Case cases[] = {
        { plain.url("/list"), &plain, ", which is not https" },
        { "http://" + standing_in.address() + "/list", &standing_in, ", which is not https" },
        { local.url("/list"), &local, ", which is on this machine or a local network" },
        // A name that resolves to this machine, and another spelling of its address.
        { "https://localhost:" + local_port + "/list", &local, ", which is on this machine or a local network" },
        { "https://[::ffff:127.0.0.1]:" + local_port + "/list", &local,
          ", which is on this machine or a local network" },
        { "https://2130706433:" + local_port + "/list", &local, ", which is on this machine or a local network" },
    };
    for (const Case& c : cases) {
        std::string address = redirect_to(standing_in, c.target);
        UpdateOutcome outcome = download(address);
        EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed) << c.target;
        EXPECT_NE(outcome.error.find(c.why), std::string::npos) << c.target << ": " << outcome.error;
        EXPECT_TRUE(outcome.error.starts_with(address + ": the list's address redirects to ")) << outcome.error;
        EXPECT_EQ(c.reached->hits("/list"), 0u) << c.target << " was asked for";
        EXPECT_FALSE(std::filesystem::exists(list_path(dir.path(), Source::custom(address).id))) << c.target;
        EXPECT_EQ(read_state(dir.path())[Source::custom(address).id].url, std::nullopt)
            << c.target << " is not stored as updated";
    }
}

// A name whose answer turns from a public address to this machine between
// the blocker's look-up and the connection, as a short-lived DNS answer can:
// the address connected to decides, for the list's own address as for a hop.
TEST_F(ListRedirects, ANameThatTurnsToThisMachineAfterItsLookUpIsNotFetched)
{
    std::string target = "https://rebind.zub.test:" + std::to_string(local.port()) + "/list";
    for (const std::string& address : { target, redirect_to(standing_in, target) }) {
        SCOPED_TRACE(address);
        zub_part_http::testing::TestNames names({ { "rebind.zub.test", { { "93.184.216.34" }, { "127.0.0.1" } } } });
        UpdateOutcome outcome = download(address);
        EXPECT_EQ(outcome.kind, UpdateOutcome::Kind::Failed);
        // Refused by the connection, not by the blocker's look-up, which saw the public address.
        EXPECT_NE(outcome.error.find("rebind.zub.test is at 127.0.0.1, which is on this machine or a local network"),
                  std::string::npos)
            << outcome.error;
        EXPECT_EQ(local.hits("/list"), 0u) << "fetched from this machine";
        EXPECT_FALSE(std::filesystem::exists(list_path(dir.path(), Source::custom(address).id)));
    }
}

TEST_F(ListRedirects, RedirectsThatStayPublicOrBeginOnThisMachineAreFollowed)
{
    // Hops within the public host; and a list this machine serves may redirect within it.
    const std::string addresses[] = { standing_in.url("/redirect/3"), redirect_to(local, local.url("/")) };
    for (const std::string& address : addresses) {
        UpdateOutcome outcome = download(address);
        EXPECT_EQ(outcome, UpdateOutcome::updated()) << address << ": " << outcome.error;
        EXPECT_EQ(read_state(dir.path())[Source::custom(address).id].url, address);
    }
    EXPECT_EQ(standing_in.hits("/redirect/0"), 1u);
    EXPECT_EQ(local.hits("/"), 1u);

    UpdateOutcome endless = download(standing_in.url("/redirect/11"));
    EXPECT_EQ(endless.kind, UpdateOutcome::Kind::Failed);
    EXPECT_NE(endless.error.find("too many redirects"), std::string::npos) << endless.error;
}

} // namespace
} // namespace velto_adblock
