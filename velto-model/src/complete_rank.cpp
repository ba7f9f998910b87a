// Frecency: a weight for how long ago a page was visited, times a count term
// in which typed visits count double, times a bonus for bookmarks.

#include <velto_model/complete.hpp>

#include "rank_key.hpp"

#include <zub_base/saturate.hpp>

#include <algorithm>
#include <compare>

namespace velto_model::complete {

namespace {

double age_weight(std::int64_t last_visit, std::int64_t now)
{
    if (last_visit == 0)
        return 20.0;
    // A stored time can be anything; the age saturates rather than wrapping.
    std::int64_t age = zub_base::saturating_sub(now, last_visit);
    // The row is the number of limits the age reaches, counted without
    // branches: ages are spread at random over the candidates.
    static constexpr double WEIGHTS[] = { 100.0, 70.0, 50.0, 30.0, 10.0 };
    int row = int { age >= 345'600'000 } + int { age >= 1'209'600'000 } + int { age >= 2'678'400'000 }
        + int { age >= 7'776'000'000 };
    return WEIGHTS[row];
}

} // namespace

double frecency(const Candidate& candidate, std::int64_t now)
{
    double w = age_weight(candidate.last_visit, now);
    double n = 2.0 * static_cast<double>(candidate.typed) + static_cast<double>(std::max(candidate.visits, 1u));
    double b = candidate.bookmarked ? 1.4 : 1.0;
    return b * (w * n);
}

bool ranks_before(const Ranked& a, const Ranked& b)
{
    auto order = std::strong_order(a.score, b.score);
    if (order != 0)
        return order > 0;
    return a.candidate->url < b.candidate->url;
}

std::vector<Ranked> rank(std::span<const Candidate> candidates, std::int64_t now)
{
    std::vector<RankKey> keys;
    keys.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        keys.emplace_back(candidates, i, frecency(candidates[i], now));
    std::sort(keys.begin(), keys.end(), RankKeyBefore { candidates });
    std::vector<Ranked> ranked;
    ranked.reserve(keys.size());
    for (const RankKey& key : keys)
        ranked.push_back({ &candidates[key.index], key.score });
    return ranked;
}

} // namespace velto_model::complete
