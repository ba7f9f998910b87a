// Parse-and-serialise speed over a list of typical addresses, over the
// addresses of the shared request set, and over the shared conformance
// inputs, when the shared data is present.

#include <zub_url/url.hpp>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The base of every relative address in the list.
constexpr const char* RELATIVE_BASE = "https://www.example.com/dir/sub/page.html?q=1";

struct Case {
    std::string input;
    std::optional<std::string> base;
};

// Typical addresses: sites, assets, searches, tracking parameters, APIs,
// with a sprinkling of ports, credentials, IP hosts, IDN hosts and other schemes.
std::vector<Case> typical_urls()
{
    const char* hosts[] = {
        "www.example.com", "news.example.co.uk", "cdn.shop-example.net", "api.service-example.io",
        "en.wiki-example.org", "static.cloudfront-example.net", "mail.example.de", "docs.example.dev",
        "m.video-example.com", "images.search-example.com", "blog.example.fr", "accounts.example.com",
        "fonts.example-static.com", "ads.tracker-example.com", "www.example.co.jp", "forum.example.ru",
        "shop.example.com.au", "login.example-bank.com", "maps.example.com", "translate.example.net",
    };
    const char* paths[] = {
        "/", "/index.html", "/news/2024/05/17/some-article-title-here", "/wiki/Special:Search",
        "/assets/js/app.3f9a1c.min.js", "/assets/css/main.css", "/images/logo@2x.png",
        "/api/v2/users/12345/repos", "/search", "/watch", "/p/product-name-with-dashes/ref=sr_1_3",
        "/en-US/docs/Web/API/URL", "/a/b/c/../d/./e", "/static/fonts/Inter-Regular.woff2",
        "/checkout/cart", "/user/settings/profile", "/feed.xml", "/favicon.ico", "/robots.txt",
        "/s/files/1/0123/4567/products/image_800x.jpg",
    };
    const char* queries[] = {
        "", "?q=weather+tomorrow", "?v=dQw4w9WgXcQ&t=42s",
        "?utm_source=newsletter&utm_medium=email&utm_campaign=spring",
        "?page=2&sort=price_asc", "?id=1234567890", "?lang=de&region=EU", "?callback=jsonp_12345&_=1700000000000",
        "?ref=homepage", "?s=%E4%B8%AD%E6%96%87",
    };
    const char* fragments[] = {"", "", "", "#section-2", "#top", "#comments"};
    std::vector<Case> urls;
    for (std::size_t h = 0; h < std::size(hosts); ++h) {
        for (std::size_t p = 0; p < std::size(paths); ++p) {
            for (std::size_t q = 0; q < std::size(queries); q += 1 + (h + p) % 2) {
                const char* scheme = (h + q) % 7 == 0 ? "http://" : "https://";
                std::string url = std::string(scheme) + hosts[h] + paths[p] + queries[q]
                    + fragments[(h + p + q) % std::size(fragments)];
                urls.push_back({std::move(url), std::nullopt});
            }
        }
    }
    const char* unusual[] = {
        "https://WWW.Example.COM/Mixed/Case", "http://user:secret@example.com:8080/private",
        "http://192.168.1.1/admin", "http://[2001:db8::1]:8443/", "http://0x7f000001/",
        "https://bücher.example/katalog", "https://xn--bcher-kva.example/", "mailto:someone@example.com",
        "data:text/plain;base64,SGVsbG8=", "javascript:void(0)", "file:///home/user/Documents/report.pdf",
        "ws://chat.example.com/socket", "wss://stream.example.com:443/live", "ftp://files.example.org/pub/",
        "about:blank", "blob:https://example.com/550e8400-e29b-41d4-a716-446655440000",
        "https://example.com/path with spaces/and\ttabs", "  https://example.com/trimmed  ",
        "https://example.com/%7Euser/", "https://example.com:443/default-port",
    };
    for (int round = 0; round < 10; ++round)
        for (const char* url : unusual)
            urls.push_back({url, std::nullopt});
    const char* relative[] = {"../up/one", "./same/dir", "/absolute/path?x=1", "?only=query", "#frag",
                              "//other.example.net/x", "image.png", "a/b/c.html"};
    for (int round = 0; round < 10; ++round)
        for (const char* url : relative)
            urls.push_back({url, std::string(RELATIVE_BASE)});
    return urls;
}

// A JSON file of the shared test data, or a discarded value when it is absent.
nlohmann::json read_testdata(const std::string& name)
{
    std::string root = ZUB_TESTDATA_DIR;
    if (const char* env = std::getenv("ZUB_TESTDATA"); env && *env)
        root = env;
    std::ifstream in(root + "/" + name);
    if (!in)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

std::vector<Case> conformance_inputs()
{
    std::vector<Case> cases;
    auto data = read_testdata("wpt-url/urltestdata.json");
    if (data.is_discarded())
        return cases;
    for (const auto& entry : data) {
        if (!entry.is_object() || !entry.contains("input"))
            continue;
        Case c {entry["input"].get<std::string>(), std::nullopt};
        if (entry.contains("base") && entry["base"].is_string())
            c.base = entry["base"].get<std::string>();
        cases.push_back(std::move(c));
    }
    return cases;
}

struct Prepared {
    std::vector<std::string> inputs;
    std::vector<std::optional<zub_url::Url>> bases;
};

Prepared prepare(const std::vector<Case>& cases)
{
    Prepared prepared;
    for (const auto& c : cases) {
        std::optional<zub_url::Url> base;
        if (c.base) {
            auto parsed = zub_url::Url::parse(*c.base);
            if (!parsed)
                continue;
            base = std::move(parsed).value();
        }
        prepared.inputs.push_back(c.input);
        prepared.bases.push_back(std::move(base));
    }
    return prepared;
}

void run(benchmark::State& state, const Prepared& prepared)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < prepared.inputs.size(); ++i) {
            const auto& base = prepared.bases[i];
            auto url = zub_url::Url::parse(prepared.inputs[i], base ? &*base : nullptr);
            if (url) {
                // The serialisation is the URL's own string: reading it is the serialiser.
                std::string_view href = url->href();
                benchmark::DoNotOptimize(href.data());
                bytes += href.size();
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["urls"] = static_cast<double>(prepared.inputs.size());
    state.counters["time_per_url"] = benchmark::Counter(static_cast<double>(prepared.inputs.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
}

void BM_TypicalUrls(benchmark::State& state)
{
    static const Prepared prepared = prepare(typical_urls());
    run(state, prepared);
}
BENCHMARK(BM_TypicalUrls);

// The common path only: lower-case ASCII http and https addresses.
void BM_CommonPath(benchmark::State& state)
{
    static const Prepared prepared = [] {
        std::vector<Case> common;
        for (auto& c : typical_urls()) {
            bool simple = !c.base && c.input.rfind("http", 0) == 0;
            for (char ch : c.input)
                simple = simple && !(ch >= 'A' && ch <= 'Z') && static_cast<unsigned char>(ch) < 0x80 && ch != ' ';
            if (simple)
                common.push_back(c);
        }
        return prepare(common);
    }();
    run(state, prepared);
}
BENCHMARK(BM_CommonPath);

// The same list through GLib's URI parser, as a yardstick that shares the
// machine's load: the ratio of the two holds when the absolute times do not.
void BM_TypicalUrlsGUriYardstick(benchmark::State& state)
{
    static const std::vector<Case> cases = typical_urls();
    // Every relative address of the list shares one base.
    GUri* base = g_uri_parse(RELATIVE_BASE, G_URI_FLAGS_NONE, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& c : cases) {
            GUri* uri = c.base ? g_uri_parse_relative(base, c.input.c_str(), G_URI_FLAGS_NONE, nullptr)
                               : g_uri_parse(c.input.c_str(), G_URI_FLAGS_NONE, nullptr);
            if (uri) {
                char* text = g_uri_to_string(uri);
                bytes += std::char_traits<char>::length(text);
                g_free(text);
                g_uri_unref(uri);
            }
        }
    }
    g_uri_unref(base);
    benchmark::DoNotOptimize(bytes);
    state.counters["time_per_url"] = benchmark::Counter(static_cast<double>(cases.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypicalUrlsGUriYardstick);

void BM_ConformanceInputs(benchmark::State& state)
{
    static const Prepared prepared = prepare(conformance_inputs());
    if (prepared.inputs.empty()) {
        state.SkipWithError("conformance data absent");
        return;
    }
    run(state, prepared);
}
BENCHMARK(BM_ConformanceInputs);

// The addresses of the request set: pages, scripts, images and trackers as
// browsers request them. Each iteration is one pass over them all, the
// peer's loop; the median pass is the figure, as the peer reports it.
void BM_RealAddresses(benchmark::State& state)
{
    static const std::vector<std::string> inputs = [] {
        std::vector<std::string> urls;
        auto data = read_testdata("adblock/matching-test-requests.json");
        if (data.is_array())
            for (const auto& request : data)
                if (request.is_object() && request.contains("url") && request["url"].is_string())
                    urls.push_back(request["url"].get<std::string>());
        return urls;
    }();
    if (inputs.empty()) {
        state.SkipWithError("the request set is absent");
        return;
    }
    std::size_t valid = 0;
    for (const auto& input : inputs)
        valid += zub_url::Url::parse(input) ? 1 : 0;
    std::vector<double> passes;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& input : inputs) {
            auto url = zub_url::Url::parse(input);
            if (url) {
                std::string_view href = url->href();
                benchmark::DoNotOptimize(href.data());
                bytes += href.size();
            }
        }
        auto end = std::chrono::steady_clock::now();
        passes.push_back(std::chrono::duration<double, std::nano>(end - start).count()
                         / static_cast<double>(inputs.size()));
    }
    benchmark::DoNotOptimize(bytes);
    std::sort(passes.begin(), passes.end());
    state.counters["urls"] = static_cast<double>(inputs.size());
    state.counters["valid"] = static_cast<double>(valid);
    state.counters["median_ns_per_url"] = passes[passes.size() / 2];
    state.counters["best_ns_per_url"] = passes.front();
}
BENCHMARK(BM_RealAddresses)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
