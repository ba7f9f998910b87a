// The completion functions take shortcuts on every keystroke: addresses read
// without the parser, words matched without lower-cased copies, only the best
// few pages kept and ranked. Here they are checked against a plain reading of
// the same rules (parser, full lower-casing, a full stable sort) over many
// random candidate lists full of ties, duplicates and unusual addresses.

#include <gtest/gtest.h>

#include <velto_model/complete.hpp>

#include "text.hpp"

#include <zub_url/url.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace velto_model;
using namespace velto_model::complete;

namespace {

constexpr std::int64_t NOW = 1'700'000'000'000;
constexpr std::int64_t DAY = 86'400'000;

// The history key through the parser, or the address itself.
std::string plain_key(std::string_view address)
{
    auto url = zub_url::Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "file"))
        return std::string(address);
    zub_url::Url copy = *url;
    copy.set_hash("");
    copy.set_username("");
    copy.set_password("");
    return std::string(copy.href());
}

std::string_view plain_strip_scheme(std::string_view url)
{
    std::size_t mark = url.find("://");
    std::string_view rest = mark == std::string_view::npos ? url : url.substr(mark + 3);
    if (rest.starts_with("www."))
        rest.remove_prefix(4);
    return rest;
}

std::vector<std::string> plain_words(std::string_view trimmed)
{
    while (trimmed.starts_with('?'))
        trimmed.remove_prefix(1);
    std::string lower = text::lower(trimmed);
    std::vector<std::string> words;
    std::string word;
    auto finish = [&] {
        std::string_view w = word;
        for (std::string_view prefix : { "https://", "http://", "www." })
            while (w.starts_with(prefix))
                w.remove_prefix(prefix.size());
        if (!w.empty())
            words.emplace_back(w);
        word.clear();
    };
    for (char c : lower) {
        // The generated texts only hold ASCII white space.
        if (c == ' ' || c == '\t')
            finish();
        else
            word.push_back(c);
    }
    finish();
    return words;
}

// The suggestion list's page rows, read plainly: those after
// the rows whose keys are in `seen`.
std::vector<Row> plain_pages(std::string_view trimmed, const std::vector<Candidate>& candidates,
                             const std::vector<std::string>& open_tabs, std::vector<std::string> seen,
                             std::size_t max_pages)
{
    std::vector<std::string> words = plain_words(trimmed);
    if (words.empty())
        return {};
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : " ") + word;
    std::vector<Ranked> scored;
    for (const Candidate& candidate : candidates) {
        std::string title = text::lower(candidate.title);
        std::string address = text::lower(plain_strip_scheme(candidate.url));
        bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return title.find(word) != std::string::npos || address.find(word) != std::string::npos;
        });
        if (!all)
            continue;
        double score = frecency(candidate, NOW);
        if (address.starts_with(joined))
            score *= 1.5;
        scored.push_back({ &candidate, score });
    }
    std::stable_sort(scored.begin(), scored.end(), ranks_before);
    std::vector<Row> out;
    for (const Ranked& ranked : scored) {
        if (out.size() >= max_pages)
            break;
        std::string key = plain_key(ranked.candidate->url);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        bool open = std::any_of(open_tabs.begin(), open_tabs.end(),
                                [&](const std::string& tab) { return plain_key(tab) == key; });
        RowSource source = open ? RowSource::OpenTab
            : ranked.candidate->bookmarked ? RowSource::Bookmarked
                                           : RowSource::History;
        out.push_back({ Row::Page { ranked.candidate->url, ranked.candidate->title, source } });
    }
    return out;
}

std::optional<Inline> make_inline(std::string_view text, std::string_view completion, std::string url)
{
    return Inline { std::string(text) + std::string(completion), std::move(url),
                    static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    })) };
}

struct PlainTyped {
    std::string scheme;
    std::string rest;
};

std::optional<PlainTyped> plain_split(std::string_view text)
{
    std::string lower = text::ascii_lower(text);
    for (std::string prefix : { "https://", "http://" })
        if (lower.starts_with(prefix)) {
            if (text.size() == prefix.size())
                return std::nullopt;
            return PlainTyped { prefix, std::string(text.substr(prefix.size())) };
        }
    return PlainTyped { "", std::string(text) };
}

// Inline completion, read plainly: every address through the parser, sites
// merged by linear search, everything sorted in full.
std::optional<Inline> plain_inline(std::string_view text, const std::vector<Candidate>& candidates)
{
    if (text.empty() || text.starts_with('?') || text::has_white_space(text))
        return std::nullopt;
    auto typed = plain_split(text);
    if (!typed)
        return std::nullopt;
    if (typed->rest.find('/') != std::string::npos) {
        std::vector<Ranked> ranked;
        for (const Candidate& candidate : candidates)
            ranked.push_back({ &candidate, frecency(candidate, NOW) });
        std::stable_sort(ranked.begin(), ranked.end(), ranks_before);
        for (const Ranked& r : ranked) {
            const std::string& url = r.candidate->url;
            if (!url.starts_with(typed->scheme))
                continue;
            std::size_t mark = url.find("://");
            std::string address = mark == std::string::npos ? url : url.substr(mark + 3);
            std::string short_address = address.starts_with("www.") ? address.substr(4) : address;
            auto completion = extends(typed->rest, short_address);
            if (!completion)
                completion = extends(typed->rest, address);
            if (!completion)
                continue;
            if (completion->empty())
                return std::nullopt;
            return make_inline(text, *completion, url);
        }
        return std::nullopt;
    }
    struct Site {
        std::string host;
        std::string scheme;
        double score;
        std::optional<std::uint16_t> port;
    };
    std::vector<Site> sites;
    for (const Candidate& candidate : candidates) {
        auto url = zub_url::Url::parse(candidate.url);
        if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->hostname().empty())
            continue;
        double score = frecency(candidate, NOW);
        auto found = std::find_if(sites.begin(), sites.end(), [&](const Site& site) {
            return text::ascii_iequal(site.host, url->hostname()) && site.port == url->port_number();
        });
        if (found != sites.end()) {
            found->score += score;
            if (url->scheme() == "https")
                found->scheme = "https";
        } else {
            sites.push_back({ text::ascii_lower(url->hostname()), std::string(url->scheme()), score,
                              url->port_number() });
        }
    }
    std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
        auto order = std::strong_order(a.score, b.score);
        return order != 0 ? order > 0 : a.host < b.host;
    });
    for (const Site& site : sites) {
        if (!typed->scheme.empty() && site.scheme + "://" != typed->scheme)
            continue;
        std::string port = site.port ? ":" + std::to_string(*site.port) : "";
        std::vector<std::string> names = { (site.host.starts_with("www.") ? site.host.substr(4) : site.host) + port };
        if (site.host.starts_with("www."))
            names.push_back(site.host + port);
        for (const std::string& name : names) {
            auto completion = extends(typed->rest, name);
            if (!completion)
                continue;
            if (completion->empty())
                return std::nullopt;
            return make_inline(text, *completion, site.scheme + "://" + site.host + port + "/");
        }
    }
    return std::nullopt;
}

// Candidate lists with few distinct scores and addresses, so that ties and
// duplicate keys are everywhere, and addresses that only the parser reads.
class Library {
public:
    explicit Library(std::uint64_t seed) : m_random(seed) { }

    // Pages of only a few addresses: many share a key, so the walk over the
    // ranked pages skips most of them.
    std::vector<Candidate> repeated(std::size_t n)
    {
        std::vector<Candidate> pool = candidates(1 + pick(6));
        std::vector<Candidate> out;
        for (std::size_t i = 0; i < n; ++i) {
            Candidate candidate = pool[pick(pool.size())];
            candidate.visits = static_cast<std::uint32_t>(pick(4));
            candidate.bookmarked = pick(4) == 0;
            out.push_back(candidate);
        }
        return out;
    }

    std::vector<Candidate> candidates(std::size_t n)
    {
        static const char* const hosts[] = {
            "wiki.test", "www.wiki.test", "WIKI.test", "wide.test", "wide.test:8080", "wide.test:443",
            "user:pw@wiki.test", "xn--bcher-kva.test", "b\xC3\xBC" "cher.test", "1.2.3.4", "0x7f.1", "w.test.",
            "wiki..test", "%77iki.test", "wi\tki.test", "WWW.Wide.Test", "xn--zz.test", "wiki.xn--a",
            // Hosts whose first bytes are not what the parser's host begins with.
            "news@wiki.test", "a@b@wiki.test", "ww\tw.wiki.test", "ww%77.wiki.test", "www.%77iki.test",
            "w\xC2\xADww.wiki.test", "news.test@", "www.w\nide.test",
        };
        // A first byte outside ASCII that lower-cases into it; a number written another way.
        static const char* const odd_hosts[] = { "\u212Aelvin.test", "1.0x2.3.4" };
        // Credentials and escapes past the first sixteen or 32 bytes of the authority.
        static const char* const long_hosts[]
            = { "wide.test.long-name@wiki.test", "a-very-long-user-name-of-many-bytes@wiki.test",
                "wide.test.example%77", "wide.a-very-long-subdomain-of-the-test" };
        static const char* const paths[] = { "",
                                             "/",
                                             "/docs",
                                             "/docs/intro",
                                             "/Docs/Guide",
                                             "/a/../b",
                                             "/?q=wiki",
                                             "/#top",
                                             "/wiki page",
                                             "/caf\xC3\xA9",
                                             "/a/longer/path/to/the/Docs/intro",
                                             "/0123456789abcdefWIDE" };
        static const char* const titles[] = { "Wiki", "wiki page", "WIDE open", "Docs intro", "", "\xC4\xB0stanbul",
                                              "\xE2\x84\xAA"
                                              "elvin",
                                              "\xC3\x89t\xC3\xA9 wiki", "Guide to the docs",
                                              // Long enough to be searched many positions at a time.
                                              "The WIKI of the long Docs intro page", "a long title ending in Wiki",
                                              "long title with caf\xC3\xA9 before the wiki",
                                              // Words at the ends of sixteen and 32 bytes, and across byte sixteen.
                                              "Docs intro: WIKI", "0123456789abcdeWIKI",
                                              "thirty-two bytes, then Wide Open", "thirty-three bytes, then the Docs" };
        std::vector<Candidate> out;
        for (std::size_t i = 0; i < n; ++i) {
            std::string url;
            switch (pick(8)) {
            case 0:
                url = "mailto:wiki@wiki.test";
                break;
            case 1:
                url = "not an address";
                break;
            default:
                url = std::string(pick(3) == 0 ? "http://" : pick(5) == 0 ? "HTTPS://" : "https://");
                url += pick(8) == 0 ? long_hosts[pick(std::size(long_hosts))]
                    : pick(10) == 0 ? odd_hosts[pick(std::size(odd_hosts))]
                                    : hosts[pick(std::size(hosts))];
                url += paths[pick(std::size(paths))];
            }
            // Few distinct scores: ages on both sides of the boundaries, small counts.
            static const std::int64_t ages[] = { 0, 2 * DAY, 4 * DAY, 20 * DAY, 100 * DAY };
            std::int64_t age = ages[pick(std::size(ages))];
            out.push_back({ url, titles[pick(std::size(titles))], age == 0 ? 0 : NOW - age,
                            static_cast<std::uint32_t>(pick(4)), static_cast<std::uint32_t>(pick(2)), pick(4) == 0 });
        }
        return out;
    }

    std::string typed()
    {
        static const char* const texts[] = {
            "w",
            "wi",
            "WIK",
            "wiki",
            "www.w",
            "wide.test",
            "wide.test:8",
            "https://w",
            "http://wi",
            "HTTP://WI",
            "wiki.test/d",
            "wiki.test/docs/",
            "www.wiki.test/D",
            "https://wiki.test/",
            "b\xC3\xBC",
            "x",
            "wiki docs",
            "?wiki",
            "page",
            "\xC3\x89T\xC3\x89",
            "i\xCC\x87",
            "k",
            "docs intro",
            "https://https://wiki",
            "wide open",
            "1.2",
            "0x",
            "wiki.test/?q",
            "zz",
            "xn",
            "xn--b",
            "wiki.x",
            // Page addresses that differ, or not, in their second byte or beyond ASCII.
            "WIKI.TEST/d",
            "Www.Wide.Test/",
            "w/",
            "b\xC3\xBC"
            "cher.test/",
            "w\xC3\xBC/",
            "\xE2\x84\xAA/",
            "kelvin.test/d",
        };
        return texts[pick(std::size(texts))];
    }

    std::size_t pick(std::size_t count) { return static_cast<std::size_t>(m_random() % count); }

private:
    std::mt19937_64 m_random;
};

} // namespace

TEST(CompletionAgreement, InlineCompletionMatchesThePlainReading)
{
    Library library(7);
    for (int round = 0; round < 300; ++round) {
        auto candidates = library.candidates(1 + library.pick(60));
        for (int t = 0; t < 6; ++t) {
            std::string text = library.typed();
            ASSERT_EQ(inline_completion(text, candidates, NOW), plain_inline(text, candidates))
                << "round " << round << ", text " << text;
        }
    }
}

TEST(CompletionAgreement, PageRowsMatchThePlainReading)
{
    Library library(11);
    const std::vector<std::string> open_tabs = { "https://wiki.test/docs#x", "HTTPS://WIDE.test:8080/" };
    for (int round = 0; round < 300; ++round) {
        auto candidates = round % 2 ? library.repeated(library.pick(120)) : library.candidates(library.pick(120));
        for (int t = 0; t < 4; ++t) {
            std::string text = library.typed();
            std::size_t max_pages = library.pick(12);
            std::optional<Inline> completion = inline_completion(text, candidates, NOW);
            auto shown = rows(text, completion ? &*completion : nullptr, candidates, open_tabs, {}, NOW,
                              { 0, max_pages });
            std::vector<std::string> seen;
            std::vector<Row> pages;
            for (const Row& row : shown) {
                const auto* page = std::get_if<Row::Page>(&row.value);
                if (const auto* go = std::get_if<Row::Go>(&row.value))
                    seen.push_back(plain_key(go->url));
                else if (page && page->source == RowSource::Completion)
                    seen.push_back(plain_key(page->url));
                else if (page)
                    pages.push_back(row);
            }
            ASSERT_EQ(pages, plain_pages(text::trim(text), candidates, open_tabs, seen, max_pages))
                << "round " << round << ", text " << text << ", max_pages " << max_pages;
            if (completion) {
                auto titled = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                    return plain_key(c.url) == plain_key(completion->url);
                });
                EXPECT_EQ(std::get<Row::Page>(shown.front().value).title,
                          titled == candidates.end() ? "" : titled->title)
                    << "round " << round << ", text " << text;
            }
        }
    }
}

TEST(CompletionAgreement, InlineCompletionMergesTheCandidatesOfManySites)
{
    // One site of three middling pages met among hundreds of others, which it
    // leads only with all three: a page counted apart from its site hands
    // the completion to the one strong page of another site.
    std::mt19937_64 random(5);
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    auto page = [](std::string url, std::uint32_t visits) { return Candidate { std::move(url), "", NOW, visits }; };
    for (int round = 0; round < 40; ++round) {
        std::vector<Candidate> candidates;
        std::size_t others = 1 + pick(600);
        for (std::size_t site = 0; site < others; ++site) {
            std::string host = (site % 3 == 0 ? "www.wiki" : "wiki") + std::to_string(site) + ".test";
            if (site % 7 == 0)
                host += ":8080";
            candidates.push_back(page((site % 5 == 0 ? "http://" : "https://") + host + "/", 1));
        }
        candidates.push_back(page("https://wikir.test/strong", 25));
        // The first of the three anywhere, the first site of all too, the others after it.
        std::size_t first = round % 4 == 0 ? 0 : pick(candidates.size() + 1);
        candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(first), page("https://wikit.test/a", 10));
        for (std::string path : { "/b", "/c" }) {
            std::size_t at = first + 1 + pick(candidates.size() - first);
            candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(at),
                              page("https://wikit.test" + path, 10));
        }
        Inline expected { "wikit.test", "https://wikit.test/", 4 };
        ASSERT_EQ(inline_completion("wiki", candidates, NOW), expected) << "round " << round << ", first " << first;
        ASSERT_EQ(plain_inline("wiki", candidates), expected) << "round " << round;
        // Sites of the same host under other ports, or of other schemes, agree too.
        for (std::string text : { "wiki1", "www.wiki3", "http://wiki", "wiki7.test:8" })
            ASSERT_EQ(inline_completion(text, candidates, NOW), plain_inline(text, candidates))
                << "round " << round << ", text " << text;
    }
}
