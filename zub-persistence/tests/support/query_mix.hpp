#pragma once

// Fifty live-query descriptions over the library's two tables, ten of each
// kind, each kind reading other columns, so that one changed field reaches
// only the queries of one kind.

#include <zub_persistence/query.hpp>

#include "records.hpp"

namespace test_support {

using namespace zub_persistence;

struct MixedQuery {
    enum class Kind : std::uint8_t { Visits, Title, Recent, Typed, Pins };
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
        case K::Visits: f = Fetch {}.filter(Pred::eq("visits", Value::integer(i % 13))).sort(Sort::desc("last_visit")); break;
        case K::Title: f = Fetch {}.filter(Pred::prefix("title", "Title of page " + std::to_string(i % 10))).sort(Sort::asc("title")); break;
        case K::Recent:
            f = Fetch {}.filter(Pred::between("last_visit", Value::integer(1700000000 + i * 1000), Value::integer(1700000000 + i * 1000 + 500))).sort(Sort::desc("last_visit"));
            break;
        case K::Typed: f = Fetch {}.filter(Pred::gt("typed", Value::integer(0)) | Pred::eq("first_visit", Value::integer(i))); break;
        case K::Pins: f = Fetch {}.filter(Pred::eq("position", Value::integer(i))); break;
        }
        f.limit = 20;
        out.push_back(MixedQuery { kind, std::move(f) });
    }
    return out;
}

inline VisitedPage mixed_page(std::uint64_t id)
{
    return VisitedPage { id, "https://example.org/page/" + std::to_string(id), "Title of page " + std::to_string(id), static_cast<std::int64_t>(id % 13),
        static_cast<std::int64_t>(id % 17 == 0), 1700000000 + static_cast<std::int64_t>(id), 1600000000 };
}

} // namespace test_support
