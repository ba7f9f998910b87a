#pragma once

// A compact sort key for the ranking order. Scores take few distinct values,
// so most comparisons fall to the addresses; their first bytes are kept
// beside the score so that sorting rarely reaches into the candidates, and
// the input position breaks full ties, so an unstable sort gives the order of
// a stable one.

#include <velto_model/complete.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velto_model::complete {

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

} // namespace velto_model::complete
