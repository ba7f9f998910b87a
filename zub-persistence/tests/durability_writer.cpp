// The writing process of the durability test: saves batches of rows into the
// file until it is killed, reporting each committed save on a pipe.

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string file = argv[1];
    int report = std::atoi(argv[2]);
    constexpr std::uint64_t ROWS_PER_SAVE = 50;
    set_thread_change_hub(std::make_shared<TestHub>());
    auto c = ModelContainer::open_with(Sqlite::file(file), Schema().with<Track>(test_store<Track>()), MigrationPlan {});
    if (c.is_error())
        return 3;
    auto& container = c.value();
    // Carries on from what earlier rounds committed.
    std::uint64_t save = 0;
    {
        auto loan = container.conn();
        Value max = scalar(*loan, "SELECT coalesce(max(id), 0) FROM tracks");
        save = static_cast<std::uint64_t>(max.int_unchecked()) / ROWS_PER_SAVE + 1;
    }
    for (;; ++save) {
        for (std::uint64_t i = 0; i < ROWS_PER_SAVE; ++i)
            container.insert(ContainerFixture::page(save * ROWS_PER_SAVE + i));
        // Also rewrite earlier rows, so saves mix updates with inserts.
        auto store = container.cache<Track>();
        for (auto key : store->keys())
            if (key % 7 == save % 7)
                test_store_of(store).edit(key, "plays", [](Track& p) { ++p.plays; });
        if (container.save().is_error())
            return 4;
        std::uint64_t done = save;
        if (write(report, &done, sizeof done) != sizeof done)
            return 5;
        store->dispose_contents();
    }
}
