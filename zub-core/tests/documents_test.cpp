#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_process/routes.hpp>
#include <zub_reactive/scope.hpp>

#include "services_support.hpp"

namespace documents = zub_core::documents;
namespace urls = zub_core::urls;
using namespace services_support;
using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;

namespace {

using Batches = std::vector<std::vector<std::string>>;

// What reached the application: file batches, claimed URLs and shared texts.
struct Received {
    std::shared_ptr<Batches> batches = std::make_shared<Batches>();
    std::shared_ptr<std::vector<std::string>> urls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> shared = std::make_shared<std::vector<std::string>>();
};

// On a fresh thread: empties the process-wide queues of what earlier tests
// left, then installs handlers that record what arrives.
Received receive()
{
    queues().clear();
    documents::set_open_files_handler([](const std::vector<std::string>&) {});
    urls::on_shared_text([](std::string_view) {});
    urls::drain();
    (void)zub_process::routes::take();
    Received r;
    documents::set_open_files_handler([b = r.batches](const std::vector<std::string>& batch) { b->push_back(batch); });
    urls::on_open_url([u = r.urls](std::string_view url) {
        u->emplace_back(url);
        return true;
    });
    urls::on_shared_text([s = r.shared](std::string_view text) { s->emplace_back(text); });
    return r;
}

} // namespace

TEST(WebLinks, FindsTheFirstLinkAndTrimsWhatFollowsIt)
{
    struct Case {
        const char* text;
        std::optional<std::string_view> link;
    };
    const Case cases[] = {
        { "see https://example.com/a).", "https://example.com/a" },
        { "see https://en.wikipedia.org/wiki/C_(language) today", "https://en.wikipedia.org/wiki/C_(language)" },
        { "(https://example.com/x)", "https://example.com/x" },
        { "xhttps://example.com", std::nullopt },
        { "9http://example.com", std::nullopt },
        { "ahttp://no then http://yes.example", "http://yes.example" },
        { "HTTPS://EXAMPLE.COM/PATH", "HTTPS://EXAMPLE.COM/PATH" },
        { "http:///path", std::nullopt },
        { "http://", std::nullopt },
        { "http://a.b/c?!:;*',.", "http://a.b/c" },
        { "[http://a.b/x]]", "http://a.b/x" },
        { "<http://a.b/q>", "http://a.b/q" },
        { "\"http://a.b\"", "http://a.b" },
        { "http://a.b\u3000next", "http://a.b" },
        { "link:http://a.b/\u00E9", "http://a.b/\u00E9" },
        { "httpx://a.b", std::nullopt },
        { "no link here", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(urls::web_link_in(c.text), c.link);
    }
    std::string text = "go to HTTP://X.Y now";
    auto link = urls::web_link_in(text);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->data(), text.data() + 6) << "a slice of the given text";
}

TEST(OpenedFiles, WebAddressesGoToTheUrlServiceAndTheRestIsOneBatch)
{
    struct Case {
        const char* why;
        std::vector<std::string> items;
        Batches batches;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        { "an https address", { "https://example.com" }, {}, { "https://example.com" } },
        { "a file URL and an absolute path", { "file:///tmp/a.txt", "/tmp/b.txt" },
          { { "file:///tmp/a.txt", "/tmp/b.txt" } }, {} },
        { "a drive letter is a file", { "C:\\notes.txt" }, { { "C:\\notes.txt" } }, {} },
        { "empty strings are dropped", { "", "" }, {}, {} },
        { "order is kept around a URL", { "a.txt", "velto://settings", "b.txt" }, { { "a.txt", "b.txt" } },
          { "velto://settings" } },
        { "a scheme needs letters, digits, plus, minus or dot", { "we ird:thing" }, { { "we ird:thing" } }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        on_fresh_thread([&] {
            Received r = receive();
            documents::request_open_files(c.items);
            queues().run_all();
            EXPECT_EQ(*r.batches, c.batches);
            EXPECT_EQ(*r.urls, c.urls);
        });
    }
}

TEST(OpenedFiles, LaunchArgumentsNameFilesAndAddresses)
{
    TempDir dir("zub-docs");
    std::string existing = dir.write("notes.txt", { 'x' }).string();
    std::string folder = dir.path().string();
    struct Case {
        const char* why;
        std::vector<std::string> args;
        Batches batches;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        { "--zub-open-url takes the next argument unexamined", { "--zub-open-url", "-x" }, { { "-x" } }, {} },
        { "--zub-open-url with an address", { "--zub-open-url", "https://a.b" }, {}, { "https://a.b" } },
        { "--zub-open-file takes one", { "--zub-open-file", "missing.txt", "other.txt" }, { { "missing.txt" } }, {} },
        { "--zub-open-files takes the rest", { "x", "--zub-open-files", "-b", "ab://d", "--zub-open-url" },
          { { "-b", "--zub-open-url" } }, { "ab://d" } },
        { "plain arguments need :// or an existing file", { existing, folder, "missing", "xy://z", "" },
          { { existing } }, { "xy://z" } },
        { "other options are skipped", { "--verbose", "-v", existing }, { { existing } }, {} },
        { "a trailing --zub-open-url takes nothing", { "--zub-open-url" }, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        on_fresh_thread([&] {
            Received r = receive();
            documents::forward_launch_args(c.args);
            queues().run_all();
            EXPECT_EQ(*r.batches, c.batches);
            EXPECT_EQ(*r.urls, c.urls);
        });
    }
    // The command line counts once per process.
    (void)documents::take_launch_files();
    EXPECT_TRUE(documents::take_launch_files().empty());
}

TEST(OpenedFiles, BatchesWaitForAHandlerInOrder)
{
    on_fresh_thread([] {
        Received r = receive();
        documents::set_open_files_handler(nullptr);
        documents::request_open_files({ "/a" });
        documents::request_open_files({ "/b", "/c" });
        queues().run_all();
        EXPECT_TRUE(r.batches->empty());
        documents::set_open_files_handler([b = r.batches](const std::vector<std::string>& batch) { b->push_back(batch); });
        EXPECT_EQ(*r.batches, (Batches { { "/a" }, { "/b", "/c" } }));
    });
}

TEST(OpenedUrls, HandlersInOrderThenARouteRequest)
{
    on_fresh_thread([] {
        queues().clear();
        urls::drain();
        (void)zub_process::routes::take();
        std::vector<std::string> warnings;
        zub_base::log::Observer log([&](const zub_base::log::Record& r) { warnings.emplace_back(r.message); });
        std::vector<std::string> asked;
        urls::on_open_url([&](std::string_view url) {
            asked.push_back("first " + std::string(url));
            return url.starts_with("https:");
        });
        urls::on_open_url([&](std::string_view url) {
            asked.push_back("second " + std::string(url));
            return false;
        });
        zub_reactive::Scope scope = zub_reactive::Scope::child();
        scope.enter([&] {
            urls::on_open_url([&](std::string_view url) {
                asked.push_back("scoped " + std::string(url));
                return false;
            });
        });

        urls::request_open_url("https://claimed.example");
        urls::request_open_url("");
        queues().run_all();
        EXPECT_EQ(asked, (std::vector<std::string> { "first https://claimed.example" }));
        EXPECT_FALSE(zub_process::routes::requested());

        asked.clear();
        scope.dispose();
        std::thread other([] { urls::request_open_url("velto://library/history"); });
        other.join();
        EXPECT_EQ(queues().size(), 1u) << "a drain was posted for the main thread";
        queues().run_all();
        EXPECT_EQ(asked, (std::vector<std::string> { "first velto://library/history", "second velto://library/history" }))
            << "the disposed scope's handler is not asked";
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "requested route \"library/history\" did not match"), 1)
            << "an unclaimed address becomes a route request for the navigation service";
    });
}

TEST(SharedText, LinksOpenTextsWaitForTheNewestHandler)
{
    struct Case {
        const char* why;
        std::string text;
        std::optional<std::string> extra;
        std::vector<std::string> urls;
        std::vector<std::string> shared;
    };
    const Case cases[] = {
        { "a link in the text", "read https://a.b/c.", std::nullopt, { "https://a.b/c" }, {} },
        { "a link in the second text", "Title", std::string("https://a.b"), { "https://a.b" }, {} },
        { "plain text, untrimmed", "  hello ", std::nullopt, {}, { "  hello " } },
        { "blank text falls back to the second", " \u3000", std::string("other"), {}, { "other" } },
        { "blank with no second text", "\t ", std::nullopt, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        on_fresh_thread([&] {
            Received r = receive();
            if (c.extra)
                urls::request_shared_text(c.text, *c.extra);
            else
                urls::request_shared_text(c.text);
            queues().run_all();
            EXPECT_EQ(*r.urls, c.urls);
            EXPECT_EQ(*r.shared, c.shared);
        });
    }
    on_fresh_thread([] {
        Received r = receive();
        auto older = std::make_shared<std::vector<std::string>>();
        urls::on_shared_text([older](std::string_view text) { older->emplace_back(text); });
        auto newest = std::make_shared<std::vector<std::string>>();
        urls::on_shared_text([newest](std::string_view text) { newest->emplace_back(text); });
        urls::request_shared_text("note");
        queues().run_all();
        EXPECT_EQ(*newest, std::vector<std::string> { "note" });
        EXPECT_TRUE(older->empty());
    });
}

TEST(LaunchLinks, SchemeFromTheEnvironmentOrVelto)
{
    struct Case {
        const char* scheme;
        const char* expected;
    };
    for (Case c : { Case { nullptr, "velto://settings/privacy" }, Case { "", "velto://settings/privacy" },
                    Case { "myapp", "myapp://settings/privacy" } }) {
        ScopedEnv env("ZUB_APP_SCHEME", c.scheme);
        EXPECT_EQ(urls::launch_link("settings/privacy"), c.expected);
    }
}
