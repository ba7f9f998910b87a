#pragma once

#include <gtest/gtest.h>

#include <zub_persistence/container.hpp>

#include "records.hpp"
#include "sql_helpers.hpp"
#include "stand_ins.hpp"

namespace test_support {

struct RecordingListener final : QueryListener {
    std::vector<Change> stale;
    int requery_all_calls = 0;
    std::vector<std::vector<Statement>> deferred;
    void mark_queries_stale(const Change& c) override { stale.push_back(c); }
    void requery_all() override { ++requery_all_calls; }
    void run_deferred_requeries(const std::vector<Statement>& s) override { deferred.push_back(s); }
};

// A container over an in-memory database (or a file) with both library types,
// a test hub, and every statement traced.
struct ContainerFixture {
    ScopedHub hub;
    std::shared_ptr<std::vector<std::string>> traced = std::make_shared<std::vector<std::string>>();
    std::optional<ModelContainer> container;

    explicit ContainerFixture(std::optional<std::string> file = std::nullopt)
    {
        auto t = traced;
        Sqlite driver = (file ? Sqlite::file(*file) : Sqlite::in_memory()).trace([t](std::string_view s) { t->emplace_back(s); });
        auto r = ModelContainer::open_with(std::move(driver),
                                           Schema().with<Track>(test_store<Track>()).with<Cue>(test_store<Cue>()),
                                           MigrationPlan {});
        EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
        container.emplace(r.release_value());
    }

    ModelContainer& c() { return *container; }
    TestStore<Track>& tracks() { return test_store_of(c().cache<Track>()); }
    TestStore<Cue>& cues() { return test_store_of(c().cache<Cue>()); }

    static Track page(std::uint64_t id, std::string title = "t") { return sample_track(id, std::move(title)); }

    // Statements traced since the last call, without the engine's bookkeeping reads.
    std::vector<std::string> take_traced()
    {
        auto out = std::move(*traced);
        traced->clear();
        return out;
    }

    Value file_scalar(std::string_view sql)
    {
        auto loan = c().conn();
        return scalar(*loan, sql);
    }
};

} // namespace test_support
