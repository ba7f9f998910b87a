#include <gtest/gtest.h>

#include <velto_model/complete.hpp>

using namespace velto_model::complete;

namespace {
constexpr std::int64_t DAY = 86'400'000;
constexpr std::int64_t NOW = 1'700'000'000'000;

// A candidate whose frecency is `visits` x 100 (visited today, not typed, not bookmarked).
Candidate page(const char* url, std::uint32_t visits, const char* title = "")
{
    return { url, title, NOW - DAY, visits, 0, false };
}
} // namespace

TEST(ShouldComplete, NotAfterDeletingFromTheEnd)
{
    struct Case {
        const char* previous;
        const char* current;
        bool complete;
    };
    const Case cases[] = {
        { "wiki", "wiki", false }, { "wiki", "wik", false }, { "wiki", "", false },
        { "wik", "wiki", true },   { "wiki", "woo", true },  { "wiki", "iki", true },
        { "", "w", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(should_complete(c.previous, c.current), c.complete) << c.previous << " -> " << c.current;
}

TEST(Extends, FullLowerCaseMappings)
{
    struct Case {
        const char* typed;
        const char* name;
        std::optional<std::string> rest;
        const char* why;
    };
    const Case cases[] = {
        { "", "Wiki.test", "Wiki.test", "empty typed gives all" },
        { "WI", "wiki.Test", "ki.Test", "rest in the name's case" },
        { "wiki.test", "wiki.test", "", "both run out together" },
        { "wiki.test/", "wiki.test", std::nullopt, "name runs out first" },
        { "wx", "wiki", std::nullopt, "difference" },
        { "\xC3\x89t", "\xC3\xA9t\xC3\xA9", "\xC3\xA9", "non-ASCII letters fold" },
        { "\xC4\xB0", "i\xCC\x87x", std::nullopt, "a two-character mapping matches only the same mapping" },
        { "\xC4\xB0", "\xC4\xB0x", "x", "same character" },
        { "k", "\xE2\x84\xAA" "elvin", "elvin", "the Kelvin sign lower-cases to k" },
        { "\xCE\xA3", "\xCF\x83x", "x", "capital sigma matches small sigma" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(extends(c.typed, c.name), c.rest) << c.why;
}

TEST(InlineCompletion, Refusals)
{
    const std::vector<Candidate> candidates = { page("https://wiki.test/", 3) };
    for (const char* text : { "", "wiki test", "?wiki", "http://", "https://", "HTTPS://", "w\xE3\x80\x80" })
        EXPECT_EQ(inline_completion(text, candidates, NOW), std::nullopt) << text;
}

TEST(InlineCompletion, HostCompletion)
{
    const std::vector<Candidate> candidates = {
        page("https://www.wiki.test/a", 1),
        page("https://www.wiki.test/b", 1),
        page("http://wide.test/", 1),
        page("http://wide.test:8080/x", 5),
        page("mailto:wiki@wiki.test", 9),
        page("not an address", 9),
    };
    struct Case {
        const char* text;
        std::optional<Inline> expected;
        const char* why;
    };
    const Case cases[] = {
        { "wi", Inline { "wide.test:8080", "http://wide.test:8080/", 2 }, "the ported site scores most" },
        { "wik", Inline { "wiki.test", "https://www.wiki.test/", 3 }, "www. dropped, url keeps it" },
        { "WIK", Inline { "WIKi.test", "https://www.wiki.test/", 3 }, "typed case kept" },
        { "www.w", Inline { "www.wiki.test", "https://www.wiki.test/", 5 }, "the www. name" },
        { "wide.test", Inline { "wide.test:8080", "http://wide.test:8080/", 9 }, "ported name extends" },
        { "wide.test:8080", std::nullopt, "already complete" },
        { "https://w", Inline { "https://wiki.test", "https://www.wiki.test/", 9 }, "http-only sites skipped" },
        { "http://wi", Inline { "http://wide.test:8080", "http://wide.test:8080/", 9 }, "http scheme" },
        { "http://wik", std::nullopt, "an https site is never offered for http://" },
        { "zzz", std::nullopt, "nothing matches" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inline_completion(c.text, candidates, NOW), c.expected) << c.why;
    }
}

TEST(InlineCompletion, HostCompletionDetails)
{
    // A complete name gives nothing even when a lower-ranked site extends it.
    const std::vector<Candidate> ranked = { page("https://wiki.test/", 5), page("https://wiki.testing.test/", 1) };
    EXPECT_EQ(inline_completion("wiki.test", ranked, NOW), std::nullopt);
    const std::vector<Candidate> reversed = { page("https://wiki.test/", 1), page("https://wiki.testing.test/", 5) };
    EXPECT_EQ(inline_completion("wiki.test", reversed, NOW),
              (Inline { "wiki.testing.test", "https://wiki.testing.test/", 9 }));

    // Equal scores: hosts in ascending byte order.
    const std::vector<Candidate> ties = { page("https://wb.test/", 1), page("https://wa.test/", 1) };
    EXPECT_EQ(inline_completion("w", ties, NOW)->url, "https://wa.test/");

    // The site's scheme turns https as soon as one candidate uses it; scores add up per site.
    const std::vector<Candidate> merged = {
        page("http://one.test/a", 1), page("https://ONE.test/b", 1), page("http://only.test/", 3),
    };
    EXPECT_EQ(inline_completion("o", merged, NOW)->url, "http://only.test/");
    const std::vector<Candidate> merged_more = {
        page("http://one.test/a", 2), page("https://ONE.test/b", 2), page("http://only.test/", 3),
    };
    EXPECT_EQ(inline_completion("o", merged_more, NOW)->url, "https://one.test/");
    EXPECT_EQ(inline_completion("http://o", merged_more, NOW)->url, "http://only.test/");

    const std::vector<Candidate> punycode = { page("http://xn--9ca.test/", 1) };
    EXPECT_EQ(inline_completion("\xC3\xA9", punycode, NOW), std::nullopt) << "hosts are compared in their ASCII form";
    EXPECT_EQ(inline_completion("xn--9", punycode, NOW)->url, "http://xn--9ca.test/");
}

TEST(InlineCompletion, SitesMergeOverEverySpellingOfTheirAuthority)
{
    // Most candidates of a site are matched to it by the bytes of their
    // scheme and authority; each case's answer needs every spelling of a
    // site merged into it, and no other.
    struct Case {
        const char* why;
        std::vector<Candidate> candidates;
        const char* text;
        std::optional<Inline> expected;
    };
    const Case cases[] = {
        { "the scheme decides whether :443 is a port",
          { page("http://wiki.test:443/a", 2), page("http://wiki.test:443/b", 2), page("https://wiki.test:443/c", 3),
            page("https://wiki.test/d", 3), page("https://wiki.test:443/e", 1) },
          "wiki",
          Inline { "wiki.test", "https://wiki.test/", 4 } },
        { "letter case in the host",
          { page("https://WIKI.test/a", 1), page("https://wide.test/", 2), page("https://wiki.test/b", 1),
            page("https://Wiki.test/c", 1), page("https://WIKI.test/d", 1) },
          "wi",
          Inline { "wiki.test", "https://wiki.test/", 2 } },
        { "credentials, then the plain address",
          { page("https://user:pw@wiki.test/a", 1), page("https://wide.test/", 2), page("https://wiki.test/b", 1),
            page("https://wiki.test/c", 1) },
          "wi",
          Inline { "wiki.test", "https://wiki.test/", 2 } },
        { "an authority that does not parse, met twice",
          { page("http://wiki.test:99999/a", 5), page("https://wide.test/", 1), page("http://wiki.test:99999/b", 5) },
          "wi",
          Inline { "wide.test", "https://wide.test/", 2 } },
        { "a site first met over http turns https",
          { page("http://wiki.test/a", 1), page("https://wiki.test/b", 1), page("https://wiki.test/c", 1),
            page("http://wide.test/", 2) },
          "http://wi",
          Inline { "http://wide.test", "http://wide.test/", 9 } },
        { "upper-case scheme merged with the stored one",
          { page("HTTPS://wiki.test/a", 1), page("http://wiki.test/b", 1), page("http://wide.test/", 1) },
          "wi",
          Inline { "wiki.test", "https://wiki.test/", 2 } },
        { "a port keeps its own site",
          { page("https://wiki.test:8080/a", 1), page("https://wiki.test/b", 1), page("https://wiki.test:8080/c", 1) },
          "wiki",
          Inline { "wiki.test:8080", "https://wiki.test:8080/", 4 } },
        { "a trailing dot is another host",
          { page("https://wiki.test./a", 1), page("https://wiki.test/b", 1), page("https://wiki.test./c", 1) },
          "wiki",
          Inline { "wiki.test.", "https://wiki.test./", 4 } },
        { "www. in any letter case, stripped only in lower case",
          { page("https://WWW.wiki.test/a", 1), page("https://www.wiki.test/b", 1), page("https://wide.test/", 1) },
          "wi",
          Inline { "wiki.test", "https://www.wiki.test/", 2 } },
        { "an IDNA host and its ASCII form",
          { page("https://b\xC3\xBC"
                 "cher.test/a",
                 1),
            page("https://bank.test/", 1), page("https://xn--bcher-kva.test/b", 1) },
          "xn",
          Inline { "xn--bcher-kva.test", "https://xn--bcher-kva.test/", 2 } },
        { "slashes after the scheme, which the parser skips, are no authority of their own",
          { page("https:///wiki.test/a", 1), page("https:///wide.test/b", 5), page("https://wide.test/", 1) },
          "wi",
          Inline { "wide.test", "https://wide.test/", 2 } },
        { "IPv6",
          { page("http://[::1]:8080/a", 1), page("http://[::1]:8080/b", 1) },
          "[::1",
          Inline { "[::1]:8080", "http://[::1]:8080/", 4 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_completion(c.text, c.candidates, NOW), c.expected) << c.why;
}

TEST(InlineCompletion, PathCompletion)
{
    const std::vector<Candidate> candidates = {
        page("http://www.wiki.test/docs/intro", 9),
        page("https://www.wiki.test/docs/guide", 3),
        page("https://wiki.test/docs/", 1),
        page("https://wiki.test/docs/introduction", 1),
    };
    struct Case {
        const char* text;
        std::optional<Inline> expected;
        const char* why;
    };
    const Case cases[] = {
        { "wiki.test/d", Inline { "wiki.test/docs/intro", "http://www.wiki.test/docs/intro", 11 }, "best first" },
        { "www.wiki.test/docs/g", Inline { "www.wiki.test/docs/guide", "https://www.wiki.test/docs/guide", 20 },
          "with www." },
        { "https://wiki.test/d", Inline { "https://wiki.test/docs/guide", "https://www.wiki.test/docs/guide", 19 },
          "typed scheme skips the higher-ranked http page" },
        { "WIKI.test/DOCS/I", Inline { "WIKI.test/DOCS/Intro", "http://www.wiki.test/docs/intro", 16 },
          "typed case kept" },
        { "wiki.test/docs/intro", std::nullopt, "already complete: the walk stops before introduction" },
        { "wiki.test/docs/intro/", std::nullopt, "longer than every address" },
        { "wiki.test/x", std::nullopt, "nothing extends" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(inline_completion(c.text, candidates, NOW), c.expected) << c.why;

    EXPECT_EQ(complete_path("wiki", candidates, NOW),
              (Inline { "wiki.test/docs/intro", "http://www.wiki.test/docs/intro", 4 }))
        << "path completion on its own needs no /";

    // A typed character beyond ASCII can lower-case to the address's ASCII one,
    // in its first or second place.
    const std::vector<Candidate> kelvin = { page("https://kw.test/docs", 1), page("https://wk.test/docs", 2) };
    EXPECT_EQ(inline_completion("\xE2\x84\xAA"
                                "w.test/d",
                                kelvin, NOW),
              (Inline { "\xE2\x84\xAA"
                        "w.test/docs",
                        "https://kw.test/docs", 9 }));
    EXPECT_EQ(inline_completion("w\xE2\x84\xAA.test/d", kelvin, NOW),
              (Inline { "w\xE2\x84\xAA.test/docs", "https://wk.test/docs", 9 }));

    // Equal scores: url ascending, then input order.
    const std::vector<Candidate> ties = { page("https://b.test/x/2", 1), page("https://b.test/x/1", 1) };
    EXPECT_EQ(inline_completion("b.test/x", ties, NOW)->url, "https://b.test/x/1");
}

TEST(InlineCompletion, SuffixCountsCharacters)
{
    Inline completion { "caf\xC3\xA9s.test", "https://caf\xC3\xA9s.test/", 4 };
    EXPECT_EQ(completion.suffix(), "s.test");
    EXPECT_EQ((Inline { "abc", "", 0 }).suffix(), "abc");
    EXPECT_EQ((Inline { "abc", "", 9 }).suffix(), "");

    const std::vector<Candidate> candidates = { page("https://caf\xC3\xA9.test/menu", 1) };
    auto result = inline_completion("caf\xC3\xA9.test/m", candidates, NOW);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->start, 11u);
    EXPECT_EQ(result->suffix(), "enu");
}

TEST(TopSites, OnePagePerUnbookmarkedSite)
{
    const std::vector<Candidate> candidates = {
        page("https://news.test/story", 5),
        page("https://www.news.test/", 1),
        page("https://news.test/other", 5),
        page("https://blog.test/post", 3),
        { "https://bank.test/", "", NOW, 10, 0, false },
        { "https://bank.test/login", "", 0, 0, 0, true },
        { "https://unvisited.test/", "", 0, 0, 0, false },
        page("https://shop.test/item?id=1", 2),
        page("https://shop.test/?ref=x", 1),
        page("mailto:x@y.test", 50),
        page("not an address", 50),
    };
    auto top = top_sites(candidates, NOW, 8);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].url, "https://www.news.test/") << "the root page over the best page";
    EXPECT_EQ(top[1].url, "https://bank.test/") << "an unvisited bookmark is skipped, so it marks nothing";
    EXPECT_EQ(top[2].url, "https://blog.test/post");
    EXPECT_EQ(top[3].url, "https://shop.test/item?id=1") << "a root page with a query is no root page";

    EXPECT_EQ(top_sites(candidates, NOW, 1).size(), 1u);
    EXPECT_TRUE(top_sites(candidates, NOW, 0).empty());

    // The bookmarked page has no visits but still marks its site.
    const std::vector<Candidate> bookmark_only = { { "https://bank.test/login", "", NOW, 1, 0, true },
                                                   page("https://bank.test/", 9) };
    EXPECT_TRUE(top_sites(bookmark_only, NOW, 8).empty());

    // Equal frecency: the earlier page stays best; equal scores order sites by name.
    const std::vector<Candidate> ties = { page("https://b.test/first", 1), page("https://b.test/second", 1),
                                          page("https://a.test/x", 2) };
    auto tied = top_sites(ties, NOW, 8);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].url, "https://a.test/x");
    EXPECT_EQ(tied[1].url, "https://b.test/first");

    // The last root page met wins.
    const std::vector<Candidate> roots = { page("https://r.test/", 1), page("http://www.r.test/", 1) };
    EXPECT_EQ(top_sites(roots, NOW, 8).at(0).url, "http://www.r.test/");
}
