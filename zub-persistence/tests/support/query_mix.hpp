#pragma once

// Fifty live-query descriptions over the library's two tables, ten of each
// kind, each kind reading other columns, so that one changed field reaches
// only the queries of one kind.

#include <zub_persistence/query.hpp>

#include "records.hpp"

namespace test_support {

using namespace zub_persistence;

struct MixedQuery {
    enum class Kind : std::uint8_t { Plays, Title, Recent, Skips, Cues };
    Kind kind;
    Fetch fetch;
};

inline std::vector<MixedQuery> query_mix()
{
    using K = MixedQuery::Kind;
    std::vector<MixedQuery> out;
    for (std::int64_t i = 0; i < 50; ++i) {
        Fetch f;
        K kind = static_cast<K>(i % 5);
        switch (kind) {
        case K::Plays:
            f = Fetch {}.filter(Pred::eq("plays", Value::integer(i % 13))).sort(Sort::desc("last_played"));
            break;
        case K::Title: f = Fetch {}.filter(Pred::prefix("title", "Title of page " + std::to_string(i % 10))).sort(Sort::asc("title")); break;
        case K::Recent:
            f = Fetch {}
                    .filter(Pred::between("last_played", Value::integer(1700000000 + i * 1000),
                                          Value::integer(1700000000 + i * 1000 + 500)))
                    .sort(Sort::desc("last_played"));
            break;
        case K::Skips:
            f = Fetch {}.filter(Pred::gt("skips", Value::integer(0)) | Pred::eq("first_played", Value::integer(i)));
            break;
        case K::Cues: f = Fetch {}.filter(Pred::eq("place", Value::integer(i))); break;
        }
        f.limit = 20;
        out.push_back(MixedQuery { kind, std::move(f) });
    }
    return out;
}

inline Track mixed_page(std::uint64_t id)
{
    return Track { id,
                   "https://example.org/page/" + std::to_string(id),
                   "Title of page " + std::to_string(id),
                   static_cast<std::int64_t>(id % 13),
                   static_cast<std::int64_t>(id % 17 == 0),
                   1700000000 + static_cast<std::int64_t>(id),
                   1600000000 };
}

} // namespace test_support
