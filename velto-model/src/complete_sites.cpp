// The frequent sites of the start page.

#include <velto_model/complete.hpp>

#include "web_address.hpp"

#include <algorithm>
#include <compare>
#include <unordered_map>

namespace velto_model::complete {

namespace {

struct Entry {
    std::string site;
    const Candidate* best = nullptr;
    const Candidate* root = nullptr;
    double score = 0.0;
    double best_score = 0.0;
    bool bookmarked = false;
};

} // namespace

std::vector<Candidate> top_sites(std::span<const Candidate> candidates, std::int64_t now, std::size_t count)
{
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, std::size_t> index;
    entries.reserve(candidates.size());
    web::Reader reader;
    for (const Candidate& candidate : candidates) {
        if (candidate.visits == 0)
            continue;
        bool parsed = reader.read(candidate.url);
        auto site = parsed ? web::site_of(reader) : std::nullopt;
        if (!site)
            continue;
        double score = frecency(candidate, now);
        bool root = reader.is_root();
        if (auto found = index.find(*site); found != index.end()) {
            Entry& entry = entries[found->second];
            entry.score += score;
            entry.bookmarked = entry.bookmarked || candidate.bookmarked;
            if (score > entry.best_score) {
                entry.best = &candidate;
                entry.best_score = score;
            }
            if (root)
                entry.root = &candidate;
            continue;
        }
        // The entries' storage was reserved up front, so the site texts the index views stay put.
        entries.push_back({ std::move(*site), &candidate, root ? &candidate : nullptr, score, score,
                            candidate.bookmarked });
        index.emplace(entries.back().site, entries.size() - 1);
    }

    std::erase_if(entries, [](const Entry& entry) { return entry.bookmarked; });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto order = std::strong_order(a.score, b.score);
        if (order != 0)
            return order > 0;
        return a.site < b.site;
    });

    std::vector<Candidate> out;
    for (std::size_t i = 0; i < entries.size() && i < count; ++i)
        out.push_back(entries[i].root ? *entries[i].root : *entries[i].best);
    return out;
}

} // namespace velto_model::complete
