// Frecency (its body beside the rank key, for the scans that score every
// candidate) and the ranking order.

#include <velto_model/complete.hpp>

#include "rank_key.hpp"

#include <algorithm>
#include <compare>

namespace velto_model::complete {

double frecency(const Candidate& candidate, std::int64_t now) { return frecency_of(candidate, now); }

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
