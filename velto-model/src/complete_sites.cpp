// The frequent sites of the start page.

#include <velto_model/complete.hpp>

#include "text.hpp"
#include "web_address.hpp"

#include <algorithm>
#include <compare>
#include <unordered_map>

namespace velto_model::complete {

namespace {

struct Entry {
    // The key of the index, whose nodes never move.
    const std::string* site = nullptr;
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
    std::unordered_map<std::string, std::size_t, text::ViewHash, std::equal_to<>> index;
    web::Reader reader;
    std::string site;
    for (const Candidate& candidate : candidates) {
        if (candidate.visits == 0)
            continue;
        if (!reader.read(candidate.url) || !web::site_of(reader, site))
            continue;
        double score = frecency(candidate, now);
        bool root = reader.is_root();
        if (auto found = index.find(std::string_view(site)); found != index.end()) {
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
        auto slot = index.emplace(site, entries.size()).first;
        entries.push_back({ &slot->first, &candidate, root ? &candidate : nullptr, score, score,
                            candidate.bookmarked });
    }

    std::erase_if(entries, [](const Entry& entry) { return entry.bookmarked; });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto order = std::strong_order(a.score, b.score);
        if (order != 0)
            return order > 0;
        return *a.site < *b.site;
    });

    std::vector<Candidate> out;
    for (std::size_t i = 0; i < entries.size() && i < count; ++i)
        out.push_back(entries[i].root ? *entries[i].root : *entries[i].best);
    return out;
}

} // namespace velto_model::complete
