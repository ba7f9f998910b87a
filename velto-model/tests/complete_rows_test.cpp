#include <gtest/gtest.h>

#include <velto_model/complete.hpp>

#include <algorithm>
#include <string>
#include <string_view>

using namespace velto_model::complete;

namespace {
constexpr std::int64_t DAY = 86'400'000;
constexpr std::int64_t NOW = 1'700'000'000'000;

// Frecency `visits` x 100, or x 140 when bookmarked.
Candidate page(const char* url, const char* title, std::uint32_t visits, bool bookmarked = false)
{
    return { url, title, NOW - DAY, visits, 0, bookmarked };
}

Row go(const char* url) { return { Row::Go { url } }; }
Row search(const char* text, bool suggested = false) { return { Row::Search { text, suggested } }; }
Row page_row(const char* url, const char* title, RowSource source) { return { Row::Page { url, title, source } }; }

std::vector<Row> rows_for(std::string_view text, const std::vector<Candidate>& candidates,
                          const std::vector<std::string>& suggestions = {},
                          const std::vector<std::string>& open_tabs = {}, const Inline* completion = nullptr,
                          RowLimits limits = {})
{
    return rows(text, completion, candidates, open_tabs, suggestions, NOW, limits);
}
} // namespace

TEST(SuggestionRows, BlankAndQuestionMark)
{
    const std::vector<Candidate> candidates = { page("https://wiki.test/", "Wiki", 3) };
    EXPECT_TRUE(rows_for(" \t\xE3\x80\x80", candidates, { "x" }).empty()) << "not even a search row";
    EXPECT_EQ(rows_for("?", candidates, { "q1" }), (std::vector<Row> { search("?"), search("q1", true) }))
        << "the query is the text itself, and no word remains for pages";
    EXPECT_EQ(rows_for(" ?wiki ", candidates),
              (std::vector<Row> { search("wiki"), page_row("https://wiki.test/", "Wiki", RowSource::History) }));
}

TEST(SuggestionRows, FirstRowAndSearchRows)
{
    const std::vector<Candidate> none;
    EXPECT_EQ(rows_for("wiki.test", none, { "wiki.test", "WIKI.TEST", "wiki test", "wiki test", "a", "b", "c" }),
              (std::vector<Row> { go("https://wiki.test/"), search("wiki.test"), search("wiki test", true),
                                  search("wiki test", true), search("a", true), search("b", true) }))
        << "case duplicates of the query left out, identical suggestions kept, at most four";

    Inline completion { "wiki.test", "https://www.wiki.test/", 3 };
    const std::vector<Candidate> titled = { page("https://www.wiki.test/#top", "Top", 1),
                                            page("https://www.wiki.test/", "Home", 1) };
    auto with_completion = rows_for("wik", titled, {}, {}, &completion);
    ASSERT_FALSE(with_completion.empty());
    EXPECT_EQ(with_completion[0], page_row("https://www.wiki.test/", "Top", RowSource::Completion))
        << "the title of the first candidate with the same key; no Go row";
    EXPECT_EQ(with_completion[1], search("wik"));
    EXPECT_EQ(with_completion.size(), 2u) << "both candidates share the completion's key";

    EXPECT_EQ(rows_for("?", titled, {}, {}, &completion)[0],
              page_row("https://www.wiki.test/", "Top", RowSource::Completion))
        << "the title is found when no word remains";
    EXPECT_EQ(rows_for("wik", titled, {}, {}, &completion, { 4, 0 })[0],
              page_row("https://www.wiki.test/", "Top", RowSource::Completion))
        << "and when no page rows are wanted";
    const std::vector<Candidate> late = { page("https://www.wiki.test/other", "Other", 1),
                                          page("HTTPS://WWW.WIKI.TEST/#x", "Late", 1),
                                          page("https://www.wiki.test/", "Later", 1) };
    EXPECT_EQ(rows_for("wik", late, {}, {}, &completion)[0],
              page_row("https://www.wiki.test/", "Late", RowSource::Completion))
        << "an address in another form with the same key";
    const std::vector<Candidate> slashes
        = { page("https:///www.wiki.test/", "Slashes", 1), page("https://www.wiki.test/", "Plain", 1) };
    EXPECT_EQ(rows_for("wik", slashes, {}, {}, &completion)[0],
              page_row("https://www.wiki.test/", "Slashes", RowSource::Completion))
        << "slashes after the scheme, which the parser skips";

    Inline untitled { "zz.test", "https://zz.test/", 2 };
    EXPECT_EQ(rows_for("zz", none, {}, {}, &untitled)[0], page_row("https://zz.test/", "", RowSource::Completion));

    auto no_suggestions = rows_for("wiki", none, { "a" }, {}, nullptr, { 0, 5 });
    EXPECT_EQ(no_suggestions, (std::vector<Row> { search("wiki") }));
}

TEST(SuggestionRows, CredentialsNeverReachTheSearchRow)
{
    const std::vector<Candidate> none;
    EXPECT_EQ(rows_for("user:pw@wiki.test/a", none),
              (std::vector<Row> { go("https://user:pw@wiki.test/a"), search("wiki.test/a") }));
    EXPECT_EQ(rows_for("https://user:pw@wiki.test/", none),
              (std::vector<Row> { go("https://user:pw@wiki.test/"), search("https://wiki.test/") }));
    EXPECT_EQ(rows_for("name@wiki.test", none), (std::vector<Row> { search("name@wiki.test") }))
        << "an e-mail address is a search and stays as typed";
}

TEST(SuggestionRows, PagesMatchEveryWordAndRank)
{
    const std::vector<Candidate> candidates = {
        page("https://cooking.test/pasta", "Pasta Recipes", 1),    // 100, no prefix match for "pasta"
        page("https://www.pasta.test/", "Home", 1),                // 100 x 1.5 = 150
        page("https://other.test/", "All about PASTA", 1, true),   // 140
        page("https://cooking.test/rice", "Rice", 9),              // no match
        page("http://www.Pasta.test/shop", "Shop", 1),             // 100 x 1.5: address lower-cased
    };
    auto result = rows_for("pasta", candidates);
    EXPECT_EQ(result, (std::vector<Row> {
                          search("pasta"),
                          page_row("http://www.Pasta.test/shop", "Shop", RowSource::History),
                          page_row("https://www.pasta.test/", "Home", RowSource::History),
                          page_row("https://other.test/", "All about PASTA", RowSource::Bookmarked),
                          page_row("https://cooking.test/pasta", "Pasta Recipes", RowSource::History),
                      }))
        << "150 and 150 by url, then 140, then 100";

    EXPECT_EQ(rows_for("pasta recipes", candidates).size(), 2u) << "every word must match";
    EXPECT_EQ(rows_for("recipes cooking", candidates).size(), 2u) << "title or address, per word";
    EXPECT_EQ(rows_for("pasta", candidates, {}, {}, nullptr, { 4, 0 }).size(), 1u) << "max_pages 0";
    EXPECT_EQ(rows_for("pasta", candidates, {}, {}, nullptr, { 4, 2 }).size(), 3u);
}

TEST(SuggestionRows, WordsLoseSchemesAndWww)
{
    const std::vector<Candidate> candidates = {
        page("https://www.wiki.test/a", "A", 1),
        page("https://http.test/", "B", 1),
    };
    EXPECT_EQ(rows_for("https://https://www.wiki", candidates).size(), 3u) << "go, search, one page";
    EXPECT_EQ(rows_for("https://http://www.wiki", candidates).size(), 3u) << "https:// first, then http://";
    EXPECT_EQ(rows_for("http://https://wiki", candidates).size(), 2u)
        << "https:// is not removed again after http://, so the word keeps it and matches nothing";
    EXPECT_EQ(rows_for("www.www.WIKI.test", candidates).back(), page_row("https://www.wiki.test/a", "A", RowSource::History));
    EXPECT_EQ(rows_for("\xC3\x89T\xC3\x89", { page("https://x.test/", "\xC3\xA9t\xC3\xA9", 1) }).size(), 2u)
        << "full Unicode lower-casing";
}

TEST(SuggestionRows, DeduplicatesByHistoryKeyAndMarksOpenTabs)
{
    const std::vector<Candidate> candidates = {
        page("https://wiki.test/page#one", "wiki.test/page one", 5),
        page("https://wiki.test/page#two", "wiki.test/page two", 4),
        page("https://wiki.test/other", "wiki.test/page other", 3, true),
        page("https://wiki.test/third", "wiki.test/page third", 2),
        page("https://wiki.test/fourth", "wiki.test/page fourth", 1),
    };
    auto result = rows_for("wiki.test/page", candidates, {}, { "https://wiki.test/other#x" }, nullptr, { 4, 2 });
    EXPECT_EQ(result, (std::vector<Row> {
                          go("https://wiki.test/page"),
                          search("wiki.test/page"),
                          page_row("https://wiki.test/other", "wiki.test/page other", RowSource::OpenTab),
                          page_row("https://wiki.test/third", "wiki.test/page third", RowSource::History),
                      }))
        << "both fragments share the typed address's key and do not count toward max_pages";
}

TEST(SuggestionRows, LatePageWithTheBonusOutranksManyEarlierOnes)
{
    // Far more pages of 140 than are shown, then one of 100 whose address
    // begins with the word: its 150 puts it first, wherever it comes.
    std::vector<Candidate> candidates;
    for (int i = 0; i < 200; ++i)
        candidates.push_back(page(("https://site" + std::to_string(i) + ".test/").c_str(), "pasta", 1, true));
    candidates.push_back(page("https://pasta.test/", "Home", 1));
    auto result = rows_for("pasta", candidates, {}, {}, nullptr, { 0, 2 });
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[1], page_row("https://pasta.test/", "Home", RowSource::History));
    EXPECT_EQ(result[2], page_row("https://site0.test/", "pasta", RowSource::Bookmarked));
}

TEST(SuggestionRows, ManyCandidatesRankLikeAFullSort)
{
    // The walk sorts lazily; it must give what a full stable sort gives.
    std::vector<Candidate> candidates;
    for (std::uint32_t i = 0; i < 300; ++i) {
        std::string url = "https://site" + std::to_string(i % 37) + ".test/p" + std::to_string(i % 5);
        candidates.push_back({ url, "match", NOW - static_cast<std::int64_t>(i % 5) * 10 * DAY, i % 7, i % 3, i % 4 == 0 });
    }
    auto result = rows_for("match", candidates, {}, {}, nullptr, { 0, 1000 });
    auto ranked = rank(candidates, NOW);
    std::vector<std::string> expected_urls;
    std::vector<std::string> seen;
    for (const Ranked& r : ranked) {
        if (std::find(seen.begin(), seen.end(), r.candidate->url) != seen.end())
            continue;
        seen.push_back(r.candidate->url);
        expected_urls.push_back(r.candidate->url);
    }
    ASSERT_EQ(result.size(), expected_urls.size() + 1);
    for (std::size_t i = 0; i < expected_urls.size(); ++i)
        EXPECT_EQ(std::get<Row::Page>(result[i + 1].value).url, expected_urls[i]) << i;
}

TEST(SuggestionRows, LatePageAgainstAFullKeptListOfEqualScores)
{
    // More pages of one score than the walk keeps, then one more: once the
    // kept ones are many, a late page is judged from its score, with the
    // bonus it might get, before it is matched. A tie, or a bonus that
    // exactly reaches the worst kept score, must still be matched and ranked
    // by its address.
    struct Case {
        const char* name;
        bool bookmarked_fillers;
        Candidate late;
        bool first;
    };
    const Case cases[] = {
        { "equal score, earlier address", false, { "https://a.test/", "pasta", NOW - DAY, 2, 0, false }, true },
        { "equal score, later address", false, { "https://z.test/", "pasta", NOW - DAY, 2, 0, false }, false },
        { "equal bookmarked score, earlier address",
          true,
          { "https://a.test/", "pasta", NOW - DAY, 2, 0, true },
          true },
        { "the count of a bookmarked page, not bookmarked",
          true,
          { "https://a.test/", "pasta", NOW - DAY, 2, 0, false },
          false },
        { "many visits, never visited", false, { "https://a.test/", "pasta", 0, 9, 0, false }, false },
        { "a typed visit, no other", false, { "https://z.test/", "pasta", NOW - DAY, 0, 1, false }, true },
        // 200 x 1.5 with the bonus: it ties the kept ones at 300 and its address comes first.
        { "the bonus exactly reaching the worst kept",
          false,
          { "https://pasta.test/", "", NOW - DAY, 2, 0, false },
          true },
        { "the bonus on a lower score", false, { "https://pasta.test/", "", NOW - DAY, 1, 0, false }, false },
        // 420 each.
        { "the bonus on an equal bookmarked score", true, { "https://pasta.test/", "", NOW - DAY, 2, 0, true }, true },
    };
    for (const Case& c : cases) {
        std::vector<Candidate> candidates;
        for (int i = 0; i < 60; ++i) {
            // Scores of 200 (280 bookmarked), or 300 for the bonus cases' pages.
            bool bonus = std::string_view(c.late.url).starts_with("https://pasta.");
            std::string url = (bonus ? "https://pasta.test/f" : "https://f.test/") + std::to_string(10 + i);
            candidates.push_back({ url, "pasta", NOW - DAY, 2, 0, c.bookmarked_fillers });
        }
        candidates.push_back(c.late);
        auto result = rows_for("pasta", candidates, {}, {}, nullptr, { 0, 5 });
        ASSERT_EQ(result.size(), 6u) << c.name;
        bool shown = std::any_of(result.begin(), result.end(), [&](const Row& row) {
            return std::get_if<Row::Page>(&row.value) && std::get<Row::Page>(row.value).url == c.late.url;
        });
        EXPECT_EQ(std::get<Row::Page>(result[1].value).url == c.late.url, c.first) << c.name;
        EXPECT_EQ(shown, c.first) << c.name;
    }
}

TEST(SuggestionRows, BonusReadsTheAddressAfterItsSchemeAndOneLowerCaseWww)
{
    // A page of 100 that matches by its title outranks one of 140 only with
    // the bonus, which its address without scheme must earn.
    struct Case {
        const char* url;
        bool bonus;
    };
    const Case cases[] = {
        { "https://pasta.test/", true },
        { "https://www.pasta.test/", true },
        { "http://www.pasta.test/", true },
        { "https://www.pasta", true },
        { "http://pasta", true },
        { "http://www.pasta", true },
        { "HTTPS://www.pasta.test/", true },
        { "ftp://www.pasta.test/", true },
        { "https://WWW.pasta.test/", false },
        { "https://www.www.pasta.test/", false },
        { "http://wwwpasta", false },
        { "https:/www.pasta.test/", false },
        { "https://news.test/pasta", false },
    };
    for (const Case& c : cases) {
        const std::vector<Candidate> candidates
            = { page("https://ref.test/", "pasta", 1, true), page(c.url, "pasta", 1) };
        auto result = rows_for("pasta", candidates, {}, {}, nullptr, { 0, 5 });
        ASSERT_EQ(result.size(), 3u) << c.url;
        EXPECT_EQ(std::get<Row::Page>(result[1].value).url == c.url, c.bonus) << c.url;
    }
}

TEST(SuggestionRows, FewPagesShownAgreeWithAllPagesRanked)
{
    // With few pages shown, the walk keeps only the best few and judges the
    // rest by their visits and age, with the bonus they might get, before
    // matching them; with room for every candidate it keeps all. The first
    // pages must be the same. Scores lie close together and tie often, so
    // that the bonus decides; some pages share a history key; and words
    // match titles in upper case, with letters outside ASCII, and folded.
    const char* titles[] = { "Pasta Recipes",  "PASTA",       "Crème brûlée", "CRÈME pasta",  "Straße pasta",
                             "İstanbul pasta", "pasta ΣΟΦΙΑ", "σοφια notes",  "nothing here", "" };
    const char* hosts[] = { "pasta.test", "www.pasta.test", "creme.test", "a.test", "b.test", "PASTA.test" };
    const char* texts[]
        = { "pasta", "PASTA", "crème", "CRÈME", "straße", "σοφια", "pasta recipes", "a.test", "istanbul" };
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t count) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 16) % count;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<Candidate> candidates;
        for (int i = 0; i < 400; ++i) {
            std::string url = std::string(next(2) ? "https://" : "http://") + hosts[next(std::size(hosts))] + "/"
                + std::to_string(next(30));
            // A day or five days ago, or never.
            std::int64_t last_visit = next(8) == 0 ? 0 : NOW - (next(2) ? DAY : 5 * DAY);
            candidates.push_back({ url, titles[next(std::size(titles))], last_visit, next(3), 0, next(6) == 0 });
        }
        for (const char* text : texts)
            for (std::size_t shown : { 1u, 3u, 5u }) {
                auto few = rows_for(text, candidates, {}, {}, nullptr, { 0, shown });
                auto all = rows_for(text, candidates, {}, {}, nullptr, { 0, candidates.size() });
                ASSERT_GE(all.size(), few.size());
                all.erase(all.begin() + static_cast<std::ptrdiff_t>(few.size()), all.end());
                EXPECT_EQ(few, all) << "round " << round << ", " << text << ", " << shown << " shown";
            }
    }
}

TEST(SuggestionRows, EachLatePageIsJudgedByItsOwnVisitsAndAge)
{
    // Once the kept ones are many, late pages that cannot be kept alternate
    // with pages that rank first: each must be judged by its own counts and
    // age, never by a neighbour's.
    struct Case {
        const char* name;
        Candidate low;
        Candidate high;
    };
    const Case cases[] = {
        { "fewer visits",
          { "https://low.test/", "pasta", NOW - DAY, 1, 0, false },
          { "https://high.test/", "pasta", NOW - DAY, 9, 0, false } },
        { "older",
          { "https://low.test/", "pasta", NOW - 100 * DAY, 9, 0, false },
          { "https://high.test/", "pasta", NOW - DAY, 9, 0, false } },
        { "never visited",
          { "https://low.test/", "pasta", 0, 9, 0, true },
          { "https://high.test/", "pasta", NOW - DAY, 9, 0, false } },
        { "not bookmarked",
          { "https://low.test/", "pasta", NOW - DAY, 2, 0, false },
          { "https://high.test/", "pasta", NOW - DAY, 2, 0, true } },
        { "typed",
          { "https://low.test/", "pasta", NOW - DAY, 2, 0, false },
          { "https://high.test/", "pasta", NOW - DAY, 2, 1, false } },
    };
    for (const Case& c : cases) {
        // Sixty pages of 200, more than the walk keeps for five rows.
        std::vector<Candidate> candidates;
        for (int i = 0; i < 60; ++i)
            candidates.push_back({ "https://f.test/" + std::to_string(i), "pasta", NOW - DAY, 2, 0, false });
        std::vector<std::string> highs;
        for (int k = 0; k < 5; ++k)
            for (const Candidate* page : { &c.low, &c.high, &c.low }) {
                Candidate late = *page;
                late.url += std::to_string(k);
                if (page == &c.high)
                    highs.push_back(late.url);
                candidates.push_back(late);
            }
        auto result = rows_for("pasta", candidates, {}, {}, nullptr, { 0, 5 });
        ASSERT_EQ(result.size(), 6u) << c.name;
        for (std::size_t k = 0; k < highs.size(); ++k)
            EXPECT_EQ(std::get<Row::Page>(result[k + 1].value).url, highs[k]) << c.name << " at " << k;
    }
}
