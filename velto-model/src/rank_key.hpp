#pragma once

// A compact sort key for the ranking order. Scores take few distinct values,
// so most comparisons fall to the addresses; their first bytes are kept
// beside the score so that sorting rarely reaches into the candidates, and
// the input position breaks full ties, so an unstable sort gives the order of
// a stable one.

#include <velto_model/complete.hpp>

#include "bytes8.hpp"

#include <zub_base/saturate.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

namespace velto_model::complete {

// How many candidates ahead of the one matched the next addresses are fetched
// by default; the candidates themselves are fetched four times as far ahead,
// since finding the addresses waits on them. A scan waits on memory for
// every candidate it does not rule out in a few steps, so the fetches must
// be far enough ahead to keep many of them in flight at once.
inline constexpr std::size_t AHEAD = 32;

// Fetches ahead of candidate `i` in a scan over every candidate: the one
// 4 × `ahead` on and the address of the one `ahead` on. One test for both
// but near the end. A scan that does little for each candidate fetches
// further ahead.
template <std::size_t ahead = AHEAD>
[[gnu::always_inline]] inline void fetch_ahead(std::span<const Candidate> candidates, std::size_t i)
{
    if (i + 4 * ahead < candidates.size()) {
        __builtin_prefetch(&candidates[i + 4 * ahead]);
        __builtin_prefetch(candidates[i + ahead].url.data());
    } else if (i + ahead < candidates.size()) {
        __builtin_prefetch(candidates[i + ahead].url.data());
    }
}

namespace detail {
// The weights of frecency by age, then that of a page never visited, and its
// bookmark factors.
inline constexpr std::int64_t FRECENCY_WEIGHTS[] = { 100, 70, 50, 30, 10, 20 };
inline constexpr std::size_t NEVER_VISITED_ROW = 5;
inline constexpr double BOOKMARK_FACTORS[] = { 1.0, 1.4 };
} // namespace detail

// The body of `frecency`, here so that the scans that score every candidate
// compile it into their loops.
[[gnu::always_inline]] inline double frecency_of(const Candidate& candidate, std::int64_t now)
{
    std::int64_t w = detail::FRECENCY_WEIGHTS[detail::NEVER_VISITED_ROW];
    if (candidate.last_visit != 0) {
        // A stored time can be anything; the age saturates rather than wrapping.
        std::int64_t age = zub_base::saturating_sub(now, candidate.last_visit);
        // The row is the number of limits the age reaches, counted without
        // branches: ages are spread at random over the candidates.
        int row = int { age >= 345'600'000 } + int { age >= 1'209'600'000 } + int { age >= 2'678'400'000 }
            + int { age >= 7'776'000'000 };
        w = detail::FRECENCY_WEIGHTS[row];
    }
    // In whole numbers: the weight times the count stays below 2^41, so it
    // and its one conversion are exact, as the product of the two as
    // doubles is.
    const std::int64_t n = 2 * std::int64_t { candidate.typed } + std::int64_t { std::max(candidate.visits, 1u) };
    const double score = static_cast<double>(w * n);
    // A bookmark's factor from a table rather than a branch: bookmarks are
    // spread over the candidates in no order a guess could follow, and a
    // product with 1 is exact.
    return score * detail::BOOKMARK_FACTORS[bytes8::opaque(std::size_t { candidate.bookmarked })];
}

// Whether a candidate could still be kept among the best once they are
// full, from its visits and age alone: for each weight and bookmark factor,
// the least count (twice the typed visits plus the visits) whose score, times
// the most a match can add to it, reaches the worst one kept. The thresholds
// change only with the worst kept score, and a scan then judges nearly every
// candidate with one comparison of whole numbers instead of its score.
class CountBound {
public:
    explicit CountBound(double bonus) : m_bonus(bonus) { }

    // The worst kept score: frecency_of(...) * bonus must reach it.
    void set_worst(double worst)
    {
        m_worst = worst;
        for (std::size_t row = 0; row < std::size(detail::FRECENCY_WEIGHTS); ++row)
            for (std::size_t bookmarked = 0; bookmarked < 2; ++bookmarked)
                m_least[2 * row + bookmarked]
                    = least_count(detail::FRECENCY_WEIGHTS[row], detail::BOOKMARK_FACTORS[bookmarked]);
    }

    // NaN until set, so that any worst score differs from it.
    double worst() const { return m_worst; }

    // A candidate's count and where its threshold is, which stay the same
    // while the thresholds change: a scan can read them ahead of time.
    struct Judged {
        std::int64_t count;
        std::size_t at;
    };
    [[gnu::always_inline]] static Judged judge(const Candidate& candidate, std::int64_t now)
    {
        // The row of frecency_of's weight.
        const std::int64_t age = zub_base::saturating_sub(now, candidate.last_visit);
        const std::size_t by_age = std::size_t { age >= 345'600'000 } + std::size_t { age >= 1'209'600'000 }
            + std::size_t { age >= 2'678'400'000 } + std::size_t { age >= 7'776'000'000 };
        const std::size_t row = candidate.last_visit == 0 ? detail::NEVER_VISITED_ROW : by_age;
        const std::int64_t count
            = 2 * std::int64_t { candidate.typed } + std::int64_t { std::max(candidate.visits, 1u) };
        return { count, 2 * row + std::size_t { candidate.bookmarked } };
    }
    [[gnu::always_inline]] bool may_keep(Judged judged) const { return judged.count >= m_least[judged.at]; }

    // Whether frecency_of(candidate, now) * bonus >= the worst kept score.
    [[gnu::always_inline]] bool may_keep(const Candidate& candidate, std::int64_t now) const
    {
        return may_keep(judge(candidate, now));
    }

private:
    // Above any count: three times the largest 32-bit number is below 2^34.
    static constexpr std::int64_t NO_COUNT = std::int64_t { 1 } << 40;

    // The least count that reaches the worst score, as frecency_of computes
    // the score: a quotient is within a step or two of it, and the exact
    // products, which grow with the count, settle it.
    std::int64_t least_count(std::int64_t weight, double factor) const
    {
        auto reaches
            = [&](std::int64_t count) { return static_cast<double>(weight * count) * factor * m_bonus >= m_worst; };
        const double guess = std::floor(m_worst / (static_cast<double>(weight) * factor * m_bonus));
        std::int64_t count = guess < 1.0             ? 1
            : guess >= static_cast<double>(NO_COUNT) ? NO_COUNT
                                                     : static_cast<std::int64_t>(guess);
        while (count > 1 && reaches(count - 1))
            --count;
        while (count < NO_COUNT && !reaches(count))
            ++count;
        return count;
    }

    double m_bonus;
    double m_worst = std::numeric_limits<double>::quiet_NaN();
    std::array<std::int64_t, 2 * std::size(detail::FRECENCY_WEIGHTS)> m_least {};
};

struct RankKey {
    double score = 0.0;
    std::array<std::uint64_t, 3> prefix {};
    std::size_t index = 0;

    RankKey(std::span<const Candidate> candidates, std::size_t at, double score_) : score(score_), index(at)
    {
        const std::string& url = candidates[at].url;
        for (std::size_t b = 0; b < 24 && b < url.size(); ++b)
            prefix[b / 8] |= std::uint64_t { static_cast<unsigned char>(url[b]) } << (56 - 8 * (b % 8));
    }
};

// Orders keys of candidates in `candidates` as the ranking order does.
struct RankKeyBefore {
    std::span<const Candidate> candidates;

    bool operator()(const RankKey& a, const RankKey& b) const
    {
        auto order = std::strong_order(a.score, b.score);
        if (order != 0)
            return order > 0;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        int urls = candidates[a.index].url.compare(candidates[b.index].url);
        if (urls != 0)
            return urls < 0;
        return a.index < b.index;
    }
};

// The first `bound` of the candidates offered, in the ranking order, kept in
// a heap whose top is the worst of them. A caller can ask first whether a
// candidate could be kept at all, and skip costly work for one that could
// not; it learns whether anything was left out, to ask again with a larger
// bound when the kept ones do not suffice.
class BestRanked {
public:
    BestRanked(std::size_t bound, std::span<const Candidate> candidates)
        : m_bound(bound), m_candidates(candidates), m_before { candidates }
    {
        m_keys.reserve(bound);
    }

    // Whether a candidate of at most `score` could still be kept; when not,
    // it counts as left out.
    bool may_keep(double score)
    {
        if (m_keys.size() < m_bound)
            return true;
        return may_keep_when_full(score, worst());
    }

    // Once full(), the score of the worst kept one: it changes only when a
    // candidate is offered, so a scan can hold it while it offers none.
    double worst() const { return m_keys.front().score; }

    // For a candidate a caller found cannot be kept once full().
    void leave_out() { m_left_out = true; }

    // may_keep once full(), given worst() as it is now.
    bool may_keep_when_full(double score, double worst)
    {
        // The plain comparisons agree with the total order wherever they
        // hold; equal or unordered values are left to it.
        if (score > worst || (!(score < worst) && std::strong_order(score, worst) >= 0))
            return true;
        m_left_out = true;
        return false;
    }

    void offer(std::size_t index, double score)
    {
        if (m_keys.size() < m_bound) {
            m_keys.emplace_back(m_candidates, index, score);
            std::push_heap(m_keys.begin(), m_keys.end(), m_before);
            return;
        }
        m_left_out = true;
        if (std::strong_order(score, m_keys.front().score) < 0)
            return;
        RankKey key(m_candidates, index, score);
        if (!m_before(key, m_keys.front()))
            return;
        std::pop_heap(m_keys.begin(), m_keys.end(), m_before);
        m_keys.back() = key;
        std::push_heap(m_keys.begin(), m_keys.end(), m_before);
    }

    // Whether a candidate is kept now only if it ranks before a kept one.
    bool full() const { return m_keys.size() >= m_bound; }

    bool left_out() const { return m_left_out; }

    // The kept candidates, best first.
    std::vector<RankKey> sorted() &&
    {
        std::sort_heap(m_keys.begin(), m_keys.end(), m_before);
        return std::move(m_keys);
    }

private:
    std::size_t m_bound;
    std::span<const Candidate> m_candidates;
    RankKeyBefore m_before;
    std::vector<RankKey> m_keys;
    bool m_left_out = false;
};

} // namespace velto_model::complete
