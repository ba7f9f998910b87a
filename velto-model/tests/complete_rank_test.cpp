#include <gtest/gtest.h>

#include <velto_model/complete.hpp>

#include "rank_key.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace velto_model::complete;

namespace {
constexpr std::int64_t DAY = 86'400'000;
constexpr std::int64_t NOW = 1'700'000'000'000;

Candidate visited(std::int64_t age, std::uint32_t visits, std::uint32_t typed = 0, bool bookmarked = false)
{
    return { "https://x.test/", "", NOW - age, visits, typed, bookmarked };
}
} // namespace

TEST(Frecency, WorkedValuesAndAgeBoundaries)
{
    struct Case {
        Candidate candidate;
        std::int64_t now;
        double score;
        const char* why;
    };
    const std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        { visited(2 * DAY, 3, 1), NOW, 500.0, "100 x (2 + 3)" },
        { { "b", "", 0, 0, 0, true }, NOW, 1.4 * 20.0, "unvisited bookmark" },
        { visited(100 * DAY, 1), NOW, 10.0, "100 days" },
        { visited(10 * DAY, 1, 0, true), NOW, 1.4 * 70.0, "10 days, bookmarked" },
        { { "z", "", 0, 1, 0, false }, 0, 20.0, "no visit at now 0" },
        { { "z", "", 0, 1, 0, false }, -5, 20.0, "no visit at a negative now" },
        { visited(345'599'999, 1), NOW, 100.0, "just under 4 days" },
        { visited(345'600'000, 1), NOW, 70.0, "exactly 4 days" },
        { visited(1'209'599'999, 1), NOW, 70.0, "just under 14 days" },
        { visited(1'209'600'000, 1), NOW, 50.0, "exactly 14 days" },
        { visited(2'678'400'000, 1), NOW, 30.0, "exactly 31 days" },
        { visited(7'775'999'999, 1), NOW, 30.0, "just under 90 days" },
        { visited(7'776'000'000, 1), NOW, 10.0, "exactly 90 days" },
        { visited(-1, 1), NOW, 100.0, "a visit in the future" },
        { visited(0, 0), NOW, 100.0, "0 visits count as 1" },
        { visited(0, 1), NOW, 100.0, "1 visit" },
        { visited(200 * DAY, 0, u32_max), NOW, 10.0 * (2.0 * 4'294'967'295.0 + 1.0), "typed at the maximum" },
        { { "w", "", 1, 1, 0, false }, std::numeric_limits<std::int64_t>::min(), 100.0,
          "an age below the 64-bit range saturates" },
        { { "w", "", -1, 1, 0, false }, std::numeric_limits<std::int64_t>::max(), 10.0,
          "an age above the 64-bit range saturates" },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(frecency(c.candidate, c.now), c.score) << c.why;
}

// Ranking compares scores exactly, so a score must be the product of its
// factors to the last bit, at every weight and up to the largest counts, and
// equal counts reached by other visits and typings must tie.
TEST(Frecency, ScoresAreExactProducts)
{
    const std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
    const std::pair<std::int64_t, double> ages[]
        = { { DAY, 100.0 }, { 5 * DAY, 70.0 }, { 20 * DAY, 50.0 }, { 40 * DAY, 30.0 }, { 100 * DAY, 10.0 } };
    const std::pair<std::uint32_t, std::uint32_t> counts[]
        = { { 0, 1 }, { 3, 7 }, { u32_max, 0 }, { u32_max, u32_max }, { 0, u32_max }, { 123'456'789, 987'654'321 } };
    for (bool bookmarked : { false, true }) {
        const double b = bookmarked ? 1.4 : 1.0;
        for (auto [age, w] : ages) {
            for (auto [visits, typed] : counts) {
                const double n = 2.0 * typed + std::max(visits, 1u);
                EXPECT_EQ(frecency(visited(age, visits, typed, bookmarked), NOW), b * (w * n))
                    << age << " " << visits << " " << typed << " " << bookmarked;
            }
            // 2 x 3 + 5 = 2 x 0 + 11 = 2 x 5 + 1.
            const double tie = frecency(visited(age, 5, 3, bookmarked), NOW);
            EXPECT_EQ(frecency(visited(age, 11, 0, bookmarked), NOW), tie);
            EXPECT_EQ(frecency(visited(age, 1, 5, bookmarked), NOW), tie);
        }
        EXPECT_EQ(frecency({ "u", "", 0, u32_max, u32_max, bookmarked }, NOW), b * (20.0 * (3.0 * u32_max)));
    }
}

TEST(Ranking, ScoreThenUrlThenInputOrder)
{
    std::vector<Candidate> candidates = {
        { "https://b.test/", "first b", NOW, 1, 0, false },
        { "https://a.test/", "", NOW, 1, 0, false },
        { "https://c.test/", "", NOW, 5, 0, false },
        { "https://b.test/", "second b", NOW, 1, 0, false },
        { "https://0.test/", "", NOW - 100 * DAY, 1, 0, false },
    };
    auto ranked = rank(candidates, NOW);
    ASSERT_EQ(ranked.size(), 5u);
    EXPECT_EQ(ranked[0].candidate, &candidates[2]);
    EXPECT_EQ(ranked[0].score, 500.0);
    EXPECT_EQ(ranked[1].candidate, &candidates[1]) << "equal scores by url";
    EXPECT_EQ(ranked[2].candidate, &candidates[0]) << "full ties keep input order";
    EXPECT_EQ(ranked[3].candidate, &candidates[3]);
    EXPECT_EQ(ranked[4].candidate, &candidates[4]);

    Candidate x { "x", "", 0, 0, 0, false };
    EXPECT_TRUE(ranks_before({ &x, 2.0 }, { &x, 1.0 }));
    EXPECT_FALSE(ranks_before({ &x, 1.0 }, { &x, 1.0 }));
}

TEST(Ranking, AgreesWithTheComparatorOnManyTies)
{
    // Addresses sharing long beginnings, prefixes of one another and bytes
    // above 0x7F, under few distinct scores.
    std::vector<Candidate> candidates;
    const char* stems[] = { "https://www.example.test/aaaaaaaaaaaa", "https://www.example.test/aaaaaaaaaaab",
                            "https://www.example.test/", "https://www.example.test", "https://\xC3\xA9.test/",
                            "http://a", "", "https://www.example.test/aaaaaaaaaaaa\x01" };
    for (std::uint32_t i = 0; i < 400; ++i)
        candidates.push_back({ std::string(stems[i % std::size(stems)]) + (i % 3 == 0 ? "" : std::to_string(i % 5)),
                               "", NOW - static_cast<std::int64_t>(i % 4) * 20 * DAY, i % 3, 0, i % 7 == 0 });
    auto ranked = rank(candidates, NOW);
    std::vector<Ranked> expected;
    for (const Candidate& candidate : candidates)
        expected.push_back({ &candidate, frecency(candidate, NOW) });
    std::stable_sort(expected.begin(), expected.end(), ranks_before);
    ASSERT_EQ(ranked.size(), expected.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ(ranked[i].candidate, expected[i].candidate) << i;
        EXPECT_EQ(ranked[i].score, expected[i].score) << i;
    }
}

TEST(Ranking, KeepingTheBestAgreesWithAFullSort)
{
    // Few addresses and scores, so that ties decide; every bound from one
    // below the count to above it; a bonus like the one for a matching
    // beginning that only some candidates get, announced by its upper bound.
    std::mt19937 random(5);
    const char* urls[] = { "https://a.test/", "https://b.test/", "https://a.test/x", "https://www.example.test/aaaaaaaaaaaaaaaaaaaa1",
                           "https://www.example.test/aaaaaaaaaaaaaaaaaaaa2" };
    for (int round = 0; round < 400; ++round) {
        std::vector<Candidate> candidates;
        std::size_t n = 1 + random() % 30;
        for (std::size_t i = 0; i < n; ++i)
            candidates.push_back({ urls[random() % std::size(urls)], "", NOW - static_cast<std::int64_t>(random() % 3) * 20 * DAY,
                                   static_cast<std::uint32_t>(random() % 3), 0, random() % 5 == 0 });
        std::vector<double> scores;
        for (const Candidate& candidate : candidates)
            scores.push_back(frecency(candidate, NOW) * (random() % 3 == 0 ? 1.5 : 1.0));
        std::vector<Ranked> expected;
        for (std::size_t i = 0; i < n; ++i)
            expected.push_back({ &candidates[i], scores[i] });
        std::stable_sort(expected.begin(), expected.end(), ranks_before);

        std::size_t bound = 1 + random() % (n + 2);
        BestRanked best(bound, candidates);
        for (std::size_t i = 0; i < n; ++i)
            if (best.may_keep(frecency(candidates[i], NOW) * 1.5))
                best.offer(i, scores[i]);
        EXPECT_EQ(best.left_out(), n > bound) << round;
        std::vector<RankKey> kept = std::move(best).sorted();
        ASSERT_EQ(kept.size(), std::min(n, bound)) << round;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(&candidates[kept[k].index], expected[k].candidate) << round << " at " << k;
            EXPECT_EQ(kept[k].score, expected[k].score) << round << " at " << k;
        }
    }
}

// The count bound must agree with the score it stands for at every weight,
// bookmark and count, above all where the score with the bonus just reaches
// or just misses the worst kept one, and for worst scores no count reaches.
TEST(Ranking, CountBoundAgreesWithTheScoreItStandsFor)
{
    const std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
    // Every row of weights, its boundaries, a page never visited and ages
    // that saturate.
    const std::pair<std::int64_t, std::int64_t> visits_at[] = {
        { NOW - DAY, NOW },
        { NOW - 345'600'000, NOW },
        { NOW - 345'599'999, NOW },
        { NOW - 20 * DAY, NOW },
        { NOW - 40 * DAY, NOW },
        { NOW - 7'776'000'000, NOW },
        { NOW + DAY, NOW },
        { 0, NOW },
        { 1, std::numeric_limits<std::int64_t>::min() },
        { -1, std::numeric_limits<std::int64_t>::max() },
    };
    const std::pair<std::uint32_t, std::uint32_t> counts[] = {
        { 0, 0 },    { 1, 0 },    { 2, 0 },       { 3, 0 },       { 0, 1 },
        { 5, 3 },    { 7, 1 },    { 12, 0 },      { 40, 3 },      { 999, 0 },
        { 1000, 0 }, { 1001, 0 }, { u32_max, 0 }, { 0, u32_max }, { u32_max, u32_max },
    };
    // Each candidate with the time it is scored at.
    std::vector<std::pair<Candidate, std::int64_t>> candidates;
    for (auto [last_visit, now] : visits_at)
        for (auto [visits, typed] : counts)
            for (bool bookmarked : { false, true })
                candidates.push_back({ { "https://x.test/", "", last_visit, visits, typed, bookmarked }, now });
    // Scores the candidates' own scores reach exactly, with and without the
    // bonus, and the doubles either side of them; and worst scores below
    // and above every score.
    std::vector<double> worsts = { 0.25, 1.0, 1e13, 1e300 };
    for (const auto& [candidate, now] : candidates) {
        for (double score : { frecency(candidate, now), frecency(candidate, now) * 1.5 }) {
            worsts.push_back(score);
            worsts.push_back(std::nextafter(score, 0.0));
            worsts.push_back(std::nextafter(score, 1e300));
        }
    }
    for (double worst : worsts) {
        CountBound bound(1.5);
        bound.set_worst(worst);
        EXPECT_EQ(bound.worst(), worst);
        for (const auto& [candidate, now] : candidates)
            EXPECT_EQ(bound.may_keep(candidate, now), frecency(candidate, now) * 1.5 >= worst)
                << "worst " << worst << ", last visit " << candidate.last_visit << " at " << now << ", "
                << candidate.visits << " visits, " << candidate.typed << " typed"
                << (candidate.bookmarked ? ", bookmarked" : "");
    }
    // Unset, it differs from every worst score, so that the first one is set.
    EXPECT_FALSE(CountBound(1.5).worst() == 0.0);
}
