// A to-many relation fetched over 100,000 rows: one folder's 100,000 items,
// read from the file and overlaid with the unsaved edits each iteration (the
// memo is forgotten first), and the same through a join table of 100,000
// links; then the memoized answer for comparison.

#include <benchmark/benchmark.h>

#include "../tests/support/relation_schema.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

constexpr std::uint64_t ROWS = 100000;

struct World {
    std::optional<ModelContainer> c;

    World()
    {
        c.emplace(ModelContainer::open_with(Sqlite::in_memory(), relation_schema(RelationOptions {}), MigrationPlan {}).value());
        auto loan = c->conn();
        if (loan->begin().is_error() || loan->execute("INSERT INTO folders VALUES (1, 'all')").is_error()
            || loan->execute("INSERT INTO tags VALUES (1, 'all')").is_error())
            std::abort();
        for (std::uint64_t id = 1; id <= ROWS; ++id) {
            std::vector<Value> item = Item { id, 1, "item", static_cast<double>(id % 977) }.to_row();
            std::vector<Value> link { Value::integer(static_cast<std::int64_t>(id)), Value::integer(1), Value::real(static_cast<double>(id % 977)) };
            if (loan->execute("INSERT INTO items VALUES (?, ?, ?, ?)", item).is_error() || loan->execute("INSERT INTO item_tags VALUES (?, ?, ?)", link).is_error())
                std::abort();
        }
        if (loan->commit().is_error())
            std::abort();
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

void to_one_children(benchmark::State& state)
{
    auto rel = world().c->to_one_relations().at(0);
    for (auto _ : state) {
        rel->forget(1);
        auto children = rel->children_of(1);
        if (children.size() != ROWS)
            std::abort();
        benchmark::DoNotOptimize(children.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

void join_members(benchmark::State& state)
{
    auto rel = world().c->join_relations().at(0);
    for (auto _ : state) {
        rel->forget_pair(0, 1);
        auto sources = rel->members_of(1, false);
        if (sources.size() != ROWS)
            std::abort();
        benchmark::DoNotOptimize(sources.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

void memoized_children(benchmark::State& state)
{
    auto rel = world().c->to_one_relations().at(0);
    (void)rel->children_of(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(rel->children_of(1).size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ROWS));
}

} // namespace

BENCHMARK(to_one_children)->Unit(benchmark::kMillisecond);
BENCHMARK(join_members)->Unit(benchmark::kMillisecond);
BENCHMARK(memoized_children)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
