#pragma once

// Completion for the address field over the library's history and bookmark
// candidates: the frecency score and its ranking order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velto_model::complete {

// One history or bookmark entry offered for completion.
struct Candidate {
    std::string url;
    std::string title;
    // Latest visit in milliseconds since the Unix epoch; 0 means never visited.
    std::int64_t last_visit = 0;
    std::uint32_t visits = 0;
    std::uint32_t typed = 0;
    bool bookmarked = false;

    bool operator==(const Candidate&) const = default;
};

// The completion score of a candidate at `now` (ms since the Unix epoch); always above 0.
double frecency(const Candidate& candidate, std::int64_t now);

struct Ranked {
    const Candidate* candidate = nullptr;
    double score = 0.0;
};

// The ranking order: higher score first, then `url` in ascending byte order.
// Sort with std::stable_sort so that full ties keep their input order.
bool ranks_before(const Ranked& a, const Ranked& b);

// Scores every candidate and sorts them in the ranking order.
std::vector<Ranked> rank(std::span<const Candidate> candidates, std::int64_t now);

} // namespace velto_model::complete
