// Site icons: which addresses a page's probe answer gives and in what order,
// what a fetched image becomes, the icon files in the cache directory, and
// fetching through the HTTP simulation, including the icons that must be
// refused: not an image, too large, never ending.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <codec.hpp>

#include <zub_base/testing/resident.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_part_http/session.hpp>
#include <zub_part_http/simulation.hpp>
#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_names.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/favicons.hpp>
#include <zubapp/tab.hpp>

#include "favicons/detail.hpp"
#include "support/png.hpp"
#include "support/window.hpp"

using namespace zubapp;
using zub_part_http::Reply;
namespace fs = std::filesystem;
namespace images = zub_toolkit_gtk::images;

namespace {

using test_png::Bytes;
using test_png::png;
using test_png::png_claiming;

std::pair<std::uint32_t, std::uint32_t> size_of(const Bytes& bytes)
{
    auto d = zub_spec::image_dimensions(bytes);
    return d ? std::pair { d->width, d->height } : std::pair { 0u, 0u };
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string probe(std::initializer_list<std::tuple<std::string, std::string, std::string, std::string>> icons)
{
    std::string out = R"({"icons":[)";
    bool first = true;
    for (const auto& [href, rel, sizes, type] : icons) {
        out += (first ? "" : ",") + std::string(R"({"href":")") + href + R"(","rel":")" + rel + R"(","sizes":")" + sizes + R"(","type":")" + type
            + R"("})";
        first = false;
    }
    return out + R"(],"theme":""})";
}

fs::path icon_dir() { return *zub_process::storage::cache_dir() / "favicons"; }

} // namespace

TEST(FaviconCandidates, DeclaredSizes)
{
    struct Case {
        const char* sizes;
        const char* rel;
        std::int64_t size;
        const char* why;
    } cases[] = {
        { "16x16", "icon", 16, "one token" },
        { "16x16 48x48", "icon", 48, "the largest token counts" },
        { "any", "icon", 32, "no number: the default" },
        { "any", "apple-touch-icon", 180, "apple-touch default" },
        { "", "apple-touch-icon-precomposed", 180, "absent, apple-touch" },
        { "64X64", "icon", 64, "an upper-case X" },
        { "  32x32\t\t192x192 ", "icon", 192, "any white space between" },
        { "+96x96", "icon", 96, "a leading plus" },
        { "-5x-5", "icon", -5, "signed" },
        { "x16", "icon", 32, "no width before the x" },
        { "99999999999999999999x1", "icon", 32, "an overflow does not parse" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(favicons::detail::declared_size(c.sizes, c.rel), c.size) << c.why;
}

TEST(FaviconCandidates, OrderByPreferenceThenTheSiteFavicon)
{
    struct Case {
        std::string page;
        std::string probe;
        std::vector<std::string> want;
        const char* why;
    } cases[] = {
        { "https://www.example.com/a/b",
          probe({ { "https://e.com/16.png", "icon", "16x16", "" },
                  { "https://e.com/32.png", "icon", "32x32", "" },
                  { "https://e.com/192.png", "icon", "192x192", "" },
                  { "https://e.com/touch.png", "apple-touch-icon", "", "" } }),
          { "https://e.com/touch.png", "https://e.com/192.png", "https://e.com/32.png", "https://e.com/16.png",
            "https://www.example.com/favicon.ico" },
          "180 scores 820, 192 808, then the small ones from larger to smaller" },
        { "http://127.0.0.1:8080/p",
          probe({ { "http://127.0.0.1:8080/a.png", "icon", "", "" }, { "http://127.0.0.1:8080/b.png", "icon", "64X64", "" } }),
          { "http://127.0.0.1:8080/b.png", "http://127.0.0.1:8080/a.png", "http://127.0.0.1:8080/favicon.ico" },
          "64 first; the origin keeps a port that is not the default" },
        { "https://e.com:443/",
          probe({ { "https://e.com/v.svg", "icon", "", "" }, { "https://e.com/t", "icon", "", "image/svg+xml" }, { "https://e.com/p.png", "icon", "", "" } }),
          { "https://e.com/p.png", "https://e.com/favicon.ico" },
          "SVG by type or by name is never tried; the default port is left out" },
        { "file:///home/me/page.html", probe({ { "file:///home/me/i.png", "icon", "", "" } }), { "file:///home/me/i.png" },
          "no /favicon.ico outside http and https" },
        { "https://e.com/", "not json", { "https://e.com/favicon.ico" }, "an answer that does not parse has no icons" },
        { "https://e.com/", R"({"icons":{"href":"x"}})", { "https://e.com/favicon.ico" }, "icons that are not an array" },
        { "https://e.com/", R"({"icons":[{"href":5},{"rel":"icon"},{"href":"https://e.com/ok.ico","rel":3}]})",
          { "https://e.com/ok.ico", "https://e.com/favicon.ico" }, "entries without a string href are skipped, other members read as empty" },
        { "https://e.com/", probe({ { "https://e.com/favicon.ico", "icon", "", "" } }), { "https://e.com/favicon.ico" },
          "a declared /favicon.ico is not tried twice in a row" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(favicons::detail::candidates(c.page, c.probe), c.want) << c.why;
}

// The icon fetch runs in the browser, outside the engine: a page out on the
// internet cannot make it reach this machine or the local network.
TEST(FaviconCandidates, APublicPageNamesNoIconOnAnInternalHost)
{
    const char* internal[] = {
        "http://127.0.0.1:9222/json", "http://127.8.9.10/i.png",   "http://localhost:631/i.png",
        "http://api.LOCALHOST/i.png", "http://10.1.2.3/i.png",     "http://172.16.0.1/i.png",
        "http://172.31.255.1/i.png",  "http://192.168.1.1/i.png",  "http://169.254.169.254/latest/meta-data",
        "http://100.64.0.1/i.png",    "http://0.0.0.0:8080/i.png", "http://[::1]:8080/i.png",
        "http://[fe80::1]/i.png",     "http://[fd00::5]/i.png",    "http://[::ffff:127.0.0.1]/i.png",
        "http://0x7f000001/i.png",    "http://2130706433/i.png",
    };
    for (const char* href : internal) {
        EXPECT_EQ(favicons::detail::candidates("https://e.com/", probe({ { href, "icon", "", "" } })),
                  std::vector<std::string> { "https://e.com/favicon.ico" })
            << href;
    }
    const char* public_hosts[] = { "http://172.32.0.1/i.png", "http://8.8.8.8/i.png", "http://[2001:db8::1]/i.png",
                                   "https://cdn.e.com/i.png" };
    for (const char* href : public_hosts)
        EXPECT_EQ(favicons::detail::candidates("https://e.com/", probe({ { href, "icon", "", "" } })),
                  (std::vector<std::string> { href, "https://e.com/favicon.ico" }))
            << href;
    EXPECT_EQ(
        favicons::detail::candidates("http://192.168.1.1/", probe({ { "http://192.168.1.1/i.png", "icon", "", "" } })),
        (std::vector<std::string> { "http://192.168.1.1/i.png", "http://192.168.1.1/favicon.ico" }))
        << "a page on the local network keeps its own icons";
}

TEST(FaviconFiles, NamesAndPaths)
{
    EXPECT_EQ(favicons::detail::file_name("example.com"), "example.com.png");
    EXPECT_EQ(favicons::detail::file_name("my-site.co.uk"), "my-site.co.uk.png");
    EXPECT_EQ(favicons::detail::file_name("[::1]"), "___1_.png") << "one _ per character";
    EXPECT_EQ(favicons::detail::file_name("xn--caf-dma.fr"), "xn--caf-dma.fr.png");
    EXPECT_EQ(favicons::detail::file_name("a/../b"), "a_.._b.png") << "no path leaves the folder";
    EXPECT_EQ(favicons::cache_path("example.com"), icon_dir() / "example.com.png");
}

TEST(FaviconNormalize, AnImageBecomesA64PixelPng)
{
    const Bytes whole = png(64, 64);
    const std::string html = "<html><body>not here</body></html>";
    struct Case {
        Bytes in;
        bool taken;
        const char* why;
    } cases[] = {
        { png(64, 64), true, "already 64 × 64: re-encoded without scaling" },
        { png(48, 32), true, "stretched to 64 × 64" },
        { png(1, 1), true, "a single pixel" },
        { png(300, 20), true, "a strip" },
        { Bytes(html.begin(), html.end()), false, "a 200 answer that is an HTML page" },
        { png_claiming(5000, 5000), false, "more pixels than an icon may have" },
        { png_claiming(0, 16), false, "a zero side" },
        { Bytes(whole.begin(), whole.begin() + 40), false, "cut off before its pixels" },
        { {}, false, "empty" },
    };
    for (const auto& c : cases) {
        auto out = favicons::normalize(c.in);
        EXPECT_EQ(out.has_value(), c.taken) << c.why;
        if (out) {
            EXPECT_EQ(size_of(*out), (std::pair { 64u, 64u })) << c.why;
            EXPECT_TRUE(favicons::detail::is_stored_icon(*out)) << c.why;
        }
    }
    // The colour survives the filter.
    auto out = favicons::normalize(png(48, 32, 0xFF3366CC));
    ASSERT_TRUE(out);
    auto decoded = images::decode(*out);
    ASSERT_TRUE(decoded.is_ok());
    auto rgba = images::detail::straight_rgba(images::view_of(decoded.value().pixels), 31, 31);
    EXPECT_EQ(rgba, (std::array<std::uint8_t, 4> { 0x33, 0x66, 0xCC, 0xFF }));
}

namespace {

using zub_base::testing::Resident;

} // namespace

// A 4096 × 4096 icon fits in a few kilobytes; eight of them, handed over at
// once as the decoding pool does, may not cost the process more than 50 MB.
TEST(FaviconNormalize, HugeIconsCostAFewMegabytesWhenEightArriveAtOnce)
{
    constexpr std::uint32_t SIDE = 4096;
    images::Pixels source;
    source.width = source.height = SIDE;
    source.data.resize(source.stride() * SIDE);
    for (std::size_t i = 0; i < std::size_t { SIDE } * SIDE; ++i) {
        std::uint32_t argb = 0xFF3366CC;
        std::memcpy(source.data.data() + i * 4, &argb, 4);
    }
    struct Case {
        zub_spec::ImageFormat format;
        bool taken; // else refused: the format cannot be shrunk while it is read
        int tolerance;
    } cases[] = {
        { zub_spec::ImageFormat::Png, true, 0 },
        { zub_spec::ImageFormat::Jpeg, true, 3 },
        { zub_spec::ImageFormat::Gif, false, 0 },
    };
    for (const Case& c : cases) {
        auto encoded = images::encode(images::view_of(source), c.format, std::nullopt);
        ASSERT_TRUE(encoded.is_ok());
        const Bytes icon = encoded.value();
        ASSERT_LT(icon.size(), favicons::ICON_BODY_LIMIT);
        ASSERT_EQ(size_of(icon), (std::pair { SIDE, SIDE }));

        std::vector<std::optional<Bytes>> results(8);
        std::size_t before = Resident::now();
        Resident::reset_peak();
        {
            std::vector<std::jthread> threads;
            for (auto& result : results)
                threads.emplace_back([&result, &icon] { result = favicons::normalize(icon); });
        }
        std::size_t grown = Resident::peak() - std::min(before, Resident::peak());
        EXPECT_LT(grown, std::size_t { 50 } << 20) << int(c.format);
        for (const auto& result : results) {
            ASSERT_EQ(result.has_value(), c.taken) << int(c.format);
            if (!result)
                continue;
            EXPECT_TRUE(favicons::detail::is_stored_icon(*result));
            auto decoded = images::decode(*result);
            ASSERT_TRUE(decoded.is_ok());
            auto rgba = images::detail::straight_rgba(images::view_of(decoded.value().pixels), 20, 40);
            const std::array<int, 4> want = { 0x33, 0x66, 0xCC, 0xFF };
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(rgba[k], want[k], c.tolerance) << int(c.format) << " channel " << k;
        }
    }
}

class FaviconTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        favicons::clear();
        zub_part_http::Session::global().set_simulation(sim);
    }
    void TearDown() override
    {
        zub_part_http::Session::global().set_simulation(std::nullopt);
        // Before the loop's last drain: the flush it schedules must run.
        favicons::clear();
        WindowTest::TearDown();
    }

    void serve(const std::string& url, Reply reply)
    {
        sim.handle([url](std::string_view, std::string_view u) { return u == url; },
                   [reply](const zub_part_http::Prepared&) -> zub_base::Result<Reply, zub_part_http::HttpError> { return reply; });
    }
    static Reply body(const Bytes& b) { return Reply::of(200, text_of(b)); }
    std::uint64_t hits(const std::string& url) { return sim.request_count("GET", url); }

    // Moves the simulated network's clock on while the main queue and the decoding pool work.
    template <class Done>
    bool drive(Done done)
    {
        for (int i = 0; i < 3000; ++i) {
            clock->advance(std::chrono::milliseconds(50));
            loop().run_ready();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::shared_ptr<zub_part_http::ManualClock> clock = std::make_shared<zub_part_http::ManualClock>();
    zub_part_http::Simulation sim { clock };
};

TEST_F(FaviconTest, RefusedIconsGiveWayToTheNextCandidate)
{
    const std::string page = "https://icons.test/page";
    serve("https://icons.test/html.png", Reply::of(200, "<html><body>Not an icon</body></html>"));
    serve("https://icons.test/missing.png", Reply::of(404, "gone"));
    serve("https://icons.test/huge.png", body(png_claiming(20000, 20000)));
    serve("https://icons.test/heavy.png", Reply::of(200, std::string(favicons::ICON_BODY_LIMIT + 1, 'x')));
    Reply never = Reply::of(200, text_of(png(16, 16)));
    never.head_delay = std::chrono::hours(1);
    serve("https://icons.test/never.png", never);
    serve("https://icons.test/good.png", body(png(48, 32)));
    serve("https://icons.test/favicon.ico", body(png(16, 16)));

    auto tab = current();
    favicons::load(tab, page,
                   probe({ { "https://icons.test/html.png", "icon", "", "" },
                           { "https://icons.test/missing.png", "icon", "", "" },
                           { "https://icons.test/huge.png", "icon", "", "" },
                           { "https://icons.test/heavy.png", "icon", "", "" },
                           { "https://icons.test/never.png", "icon", "", "" },
                           { "https://icons.test/good.png", "icon", "", "" } }));
    EXPECT_FALSE(tab.icon.get_untracked()) << "nothing shows before a fetch succeeds";
    ASSERT_TRUE(drive([&] { return tab.icon.get_untracked().has_value(); }));

    auto icon = tab.icon.get_untracked();
    EXPECT_EQ(size_of(*icon->bytes), (std::pair { 64u, 64u }));
    for (auto url : { "html.png", "missing.png", "huge.png", "heavy.png", "never.png", "good.png" })
        EXPECT_EQ(hits(std::string("https://icons.test/") + url), 1u) << url;
    EXPECT_EQ(hits("https://icons.test/favicon.ico"), 0u) << "the first icon that decodes ends the search";

    // The file holds exactly the icon's bytes; the memory answers the same.
    auto file = zub_base::testing::read_text(icon_dir() / "icons.test.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, text_of(*icon->bytes));
    EXPECT_EQ(favicons::for_url("https://www.icons.test/other"), icon) << "one icon per site";
    // What sites were visited is the user's alone.
    EXPECT_EQ(fs::status(icon_dir() / "icons.test.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(icon_dir()).permissions(), fs::perms::owner_all);
}

TEST_F(FaviconTest, EveryCandidateFailingChangesNothing)
{
    serve("https://bare.test/favicon.ico", Reply::of(500, ""));
    auto tab = current();
    favicons::load(tab, "https://bare.test/", probe({}));
    ASSERT_TRUE(drive([&] { return hits("https://bare.test/favicon.ico") == 1; }));
    drive([] { return false; });
    EXPECT_FALSE(tab.icon.get_untracked());
    EXPECT_FALSE(fs::exists(icon_dir() / "bare.test.png"));
    // A later load tries again: nothing was recorded.
    favicons::load(tab, "https://bare.test/", probe({}));
    EXPECT_TRUE(drive([&] { return hits("https://bare.test/favicon.ico") == 2; }));
}

TEST_F(FaviconTest, OneSiteIsFetchedOnceForEveryWindowThatWantsIt)
{
    serve("https://shared.test/favicon.ico", body(png(32, 32)));
    auto first = current();
    auto other_window = scope.create_child();
    auto other = other_window.enter([] { return browser::Browser::create(); });
    auto second_scope = other_window.create_child();
    auto id = other.tabs.tabs.get_untracked().front();
    auto second = second_scope.enter([&] { return other.make_tab(id); });

    favicons::load(first, "https://shared.test/a", probe({}));
    favicons::load(second, "https://www.shared.test/b", probe({}));
    ASSERT_TRUE(drive([&] { return first.icon.get_untracked() && second.icon.get_untracked(); }));
    EXPECT_EQ(hits("https://shared.test/favicon.ico"), 1u) << "the second window joined the fetch under way";
    EXPECT_EQ(first.icon.get_untracked(), second.icon.get_untracked());
    other_window.dispose();
}

// A site seen only in private tabs leaves no icon file; a normal tab that
// joins the fetch gets it written.
TEST_F(FaviconTest, AnIconFetchedForAPrivateTabStaysInMemory)
{
    serve("https://secret.test/favicon.ico", body(png(32, 32)));
    serve("https://joined.test/favicon.ico", body(png(32, 32)));
    auto normal = current();
    auto hidden = normal;
    hidden.is_private = true;

    favicons::load(hidden, "https://secret.test/", probe({}));
    ASSERT_TRUE(drive([&] { return hidden.icon.get_untracked().has_value(); }));
    EXPECT_FALSE(fs::exists(icon_dir() / "secret.test.png")) << "no trace on disk";
    EXPECT_EQ(favicons::for_url("https://secret.test/"), hidden.icon.get_untracked()) << "kept in memory for the run";

    favicons::load(hidden, "https://joined.test/", probe({}));
    favicons::load(normal, "https://joined.test/", probe({}));
    ASSERT_TRUE(drive([&] { return fs::exists(icon_dir() / "joined.test.png"); }));
    EXPECT_EQ(hits("https://joined.test/favicon.ico"), 1u);
}

TEST_F(FaviconTest, AKeptIconShowsWithoutAnyRequest)
{
    auto stored = favicons::normalize(png(20, 20));
    ASSERT_TRUE(stored);
    favicons::write_disk("kept.test", *stored);

    auto tab = current();
    favicons::load(tab, "https://kept.test/", probe({ { "https://kept.test/i.png", "icon", "", "" } }));
    ASSERT_TRUE(tab.icon.get_untracked()) << "set at once from the file";
    EXPECT_EQ(*tab.icon.get_untracked()->bytes, *stored);
    loop().run_ready();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(FaviconTest, ADamagedFileIsIgnoredAndFetchedAgain)
{
    auto stored = favicons::normalize(png(20, 20));
    ASSERT_TRUE(stored);
    struct Case {
        std::string site;
        Bytes file;
        const char* why;
    } cases[] = {
        { "cut.test", Bytes(stored->begin(), stored->end() - 20), "cut short" },
        { "noise.test", Bytes(300, 0x5A), "not a PNG" },
        { "small.test", png(16, 16), "a PNG of another size than the icons kept" },
        { "empty.test", {}, "empty" },
    };
    for (auto& c : cases) {
        fs::create_directories(icon_dir());
        std::ofstream(icon_dir() / (c.site + ".png"), std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                                              static_cast<std::streamsize>(c.file.size()));
        EXPECT_FALSE(favicons::for_url("https://" + c.site + "/")) << c.why;
        serve("https://" + c.site + "/favicon.ico", body(png(40, 40)));
        auto tab = current();
        tab.icon.set(std::nullopt);
        favicons::load(tab, "https://" + c.site + "/", probe({}));
        ASSERT_TRUE(drive([&] { return tab.icon.get_untracked().has_value(); })) << c.why;
        EXPECT_EQ(hits("https://" + c.site + "/favicon.ico"), 1u) << c.why;
        EXPECT_TRUE(favicons::detail::is_stored_icon(*tab.icon.get_untracked()->bytes)) << c.why;
        auto file = zub_base::testing::read_text(icon_dir() / (c.site + ".png"));
        EXPECT_TRUE(file && *file == text_of(*tab.icon.get_untracked()->bytes)) << c.why << ": the good icon replaced the file";
    }
}

TEST_F(FaviconTest, ClearForgetsEveryIconAndWakesItsReaders)
{
    auto stored = favicons::normalize(png(20, 20));
    ASSERT_TRUE(stored);
    favicons::write_disk("a.test", *stored);
    std::vector<bool> seen;
    in_scope([&] { zub_reactive::Effect::create([&] { seen.push_back(favicons::for_url("https://a.test/x").has_value()); }); });
    EXPECT_EQ(seen, (std::vector<bool> { true }));
    favicons::clear();
    zub_reactive::flush_sync();
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
    EXPECT_FALSE(fs::exists(icon_dir()));

    // The next fetch creates the folder again and its readers see the icon.
    serve("https://a.test/favicon.ico", body(png(64, 64)));
    auto tab = current();
    favicons::load(tab, "https://a.test/", probe({}));
    ASSERT_TRUE(drive([&] { return tab.icon.get_untracked().has_value(); }));
    zub_reactive::flush_sync();
    EXPECT_EQ(seen.back(), true);
    EXPECT_TRUE(fs::exists(icon_dir() / "a.test.png"));
}

TEST_F(FaviconTest, AnAddressWithoutASiteHasNoIcon)
{
    auto tab = current();
    tab.icon.set(browser::Icon { std::make_shared<const Bytes>(png(64, 64)) });
    favicons::load(tab, "about:blank", probe({ { "https://e.test/i.png", "icon", "", "" } }));
    EXPECT_FALSE(tab.icon.get_untracked());
    EXPECT_FALSE(favicons::for_url("data:text/plain,hi"));
    loop().run_ready();
    EXPECT_TRUE(sim.requests().empty());
}

// Over the real transport: a loopback server stands in for the public host
// of a page, another is this machine's. Names are the test's own.
class FaviconNetworkTest : public test_window::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        favicons::clear();
        zub_part_http::Session::global().set_provider(
            zub_part_http::testing::trusting(zub_part_http::testing::TestCertificates::shared().value().authority_pem));
    }
    void TearDown() override
    {
        zub_part_http::Session::global().set_provider(std::nullopt);
        favicons::clear();
        WindowTest::TearDown();
    }
    static std::string on(const zub_part_http::testing::Server& server, const std::string& host, std::string_view path)
    {
        return "http://" + host + ":" + std::to_string(server.port()) + std::string(path);
    }

    zub_part_http::testing::Server local = zub_part_http::testing::Server::start().value();
    zub_part_http::testing::Server site = zub_part_http::testing::Server::start().value();
    std::shared_ptr<void> counted = zub_part_http::testing::count_as_public(site.address());
    zub_part_http::testing::TestNames names { { { "here.zub.test", { { "127.0.0.1" } } },
                                                { "page.zub.test", { { "127.0.0.1" } } } } };
};

// The icon fetch runs in the browser, outside the engine: for a public page
// neither a name that leads to this machine nor a redirect there reaches it.
TEST_F(FaviconNetworkTest, APublicPageCannotLeadTheIconFetchToThisMachine)
{
    auto tab = current();
    std::string page = on(site, "page.zub.test", "/");
    favicons::load(tab, page,
                   probe({ { on(local, "here.zub.test", "/named.png"), "icon", "", "" },
                           { on(site, "page.zub.test", "/redirect-to?url=" + on(local, "127.0.0.1", "/moved.png")),
                             "icon", "", "" } }));
    // The site's own "/favicon.ico" comes last: once it is asked for, every candidate was tried.
    ASSERT_TRUE(loop().run_until([&] { return site.hits("/favicon.ico") == 1; }));
    EXPECT_EQ(site.hits("/redirect-to"), 1u) << "the public host itself is asked";
    EXPECT_EQ(local.hits("/named.png"), 0u) << "a name that resolves to this machine was fetched";
    EXPECT_EQ(local.hits("/moved.png"), 0u) << "a redirect to this machine was followed";
    EXPECT_FALSE(tab.icon.get_untracked());

    // A page on this machine keeps its own icons, whatever name they have.
    favicons::load(tab, on(local, "127.0.0.1", "/"),
                   probe({ { on(local, "here.zub.test", "/own.png"), "icon", "", "" } }));
    ASSERT_TRUE(loop().run_until([&] { return local.hits("/favicon.ico") == 1; }));
    EXPECT_EQ(local.hits("/own.png"), 1u);
}
