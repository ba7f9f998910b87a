#include <algorithm>

#include <gtest/gtest.h>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

struct Resident {
    ContainerFixture f;
    std::uint64_t store = f.tracks().number();

    // Rows 1..n in the file, none resident.
    void file_rows(std::uint64_t n)
    {
        for (std::uint64_t i = 1; i <= n; ++i)
            f.c().insert(ContainerFixture::page(i));
        ASSERT_TRUE(f.c().save().is_ok());
        f.tracks().dispose_contents();
        f.take_traced();
    }
    // Rows 1..n resident only, loaded silently.
    void resident_rows(std::uint64_t n)
    {
        std::vector<Track> pages;
        for (std::uint64_t i = 1; i <= n; ++i)
            pages.push_back(ContainerFixture::page(i));
        f.tracks().populate(std::move(pages));
    }
    std::vector<std::size_t> selects_by_key()
    {
        std::vector<std::size_t> keys_per_statement;
        const std::string in = "FROM \"tracks\" WHERE \"id\" IN (";
        for (const auto& s : f.take_traced()) {
            auto at = s.find(in);
            if (s.rfind("SELECT", 0) != 0 || at == std::string::npos)
                continue;
            // The trace shows the bound keys: count the items of the list.
            auto list = s.substr(at + in.size(), s.find(')', at) - at - in.size());
            keys_per_statement.push_back(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
        }
        return keys_per_statement;
    }
    std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to)
    {
        std::vector<std::uint64_t> out;
        for (auto i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }
};

} // namespace

TEST(ResidentRows, FaultingInReadsOnlyWhatIsMissingInChunks)
{
    Resident r;
    r.file_rows(1000);
    ASSERT_TRUE(r.f.c().fault_into(r.store, r.range(1, 1000)).is_ok());
    EXPECT_EQ(r.selects_by_key(), (std::vector<std::size_t> { 450, 450, 100 }));
    EXPECT_EQ(r.f.tracks().len(), 1000u);

    ASSERT_TRUE(r.f.c().fault_into(r.store, { 5, 6 }).is_ok());
    EXPECT_TRUE(r.selects_by_key().empty()) << "resident keys need no statement";
    EXPECT_EQ(r.f.c().eviction_threshold(r.store), std::nullopt) << "and no enforcement";

    r.f.tracks().dispose_contents();
    ASSERT_TRUE(r.f.c().fault_into(r.store, { 3, 2000, 4 }).is_ok());
    EXPECT_EQ(r.selects_by_key(), (std::vector<std::size_t> { 3 }));
    EXPECT_EQ(r.f.tracks().keys(), (std::vector<std::uint64_t> { 3, 4 })) << "a key without a row stays absent";

    ASSERT_TRUE(r.f.c().remove<Track>(3).is_ok());
    ASSERT_TRUE(r.f.c().fault_into(r.store, { 3, 7 }).is_ok());
    EXPECT_EQ(r.selects_by_key(), (std::vector<std::size_t> { 1 })) << "a key pending deletion is not read back";
    EXPECT_FALSE(r.f.tracks().is_resident(3));
    EXPECT_TRUE(r.f.tracks().is_resident(7));

    EXPECT_TRUE(r.f.c().fault_into(123456, { 1 }).is_ok()) << "an unregistered store is no error";
}

TEST(ResidentRows, SlackBeforeTheFirstEviction)
{
    struct Case {
        std::uint64_t limit;
        std::uint64_t last_kept; // the largest resident count that evicts nothing
    };
    // The slack is an eighth of the limit, at least 64 and at most 4096.
    for (auto c : { Case { 100, 164 }, Case { 8192, 9216 }, Case { 100000, 104096 } }) {
        Resident r;
        if (c.limit != ModelContainer::DEFAULT_CACHE_LIMIT) {
            r.f.c().set_cache_limit(c.limit);
        }
        r.resident_rows(c.last_kept);
        r.f.c().enforce_cache_limit(r.store, {}, Eviction::WithSlack);
        EXPECT_EQ(r.f.tracks().len(), c.last_kept) << c.limit;
        EXPECT_EQ(r.f.c().eviction_threshold(r.store), std::nullopt) << c.limit;

        r.resident_rows(c.last_kept + 1);
        r.f.c().enforce_cache_limit(r.store, {}, Eviction::WithSlack);
        EXPECT_EQ(r.f.tracks().len(), c.limit) << c.limit << ": evicted down to the limit";
        EXPECT_EQ(r.f.tracks().keys().front(), c.last_kept + 1 - c.limit + 1)
            << c.limit << ": the front of the list goes first";
        std::uint64_t slack = std::clamp<std::uint64_t>(c.limit / 8, 64, 4096);
        EXPECT_EQ(r.f.c().eviction_threshold(r.store), c.limit + std::max(slack, c.limit / 8)) << c.limit;
    }
}

TEST(ResidentRows, WhatEvictionSpares)
{
    {
        Resident r; // observed rows survive; the next candidates are taken instead, up to the same number
        r.resident_rows(6);
        r.f.tracks().observed = { 1, 3 };
        r.f.c().set_cache_limit(3);
        EXPECT_EQ(r.f.tracks().keys(), (std::vector<std::uint64_t> { 1, 3, 6 }));
    }
    {
        Resident r; // rows with pending edits stay
        r.resident_rows(6);
        r.f.tracks().edit(2, "title", [](Track& p) { p.title = "edited"; });
        r.f.c().set_cache_limit(1);
        EXPECT_EQ(r.f.tracks().keys(), (std::vector<std::uint64_t> { 2 })) << "only the edited row is left";
    }
    {
        Resident r;
        r.resident_rows(6);
        r.f.c().set_cache_limit(0);
        EXPECT_EQ(r.f.c().cache_limit(), 1u);
        EXPECT_EQ(r.f.tracks().keys(), (std::vector<std::uint64_t> { 6 })) << "0 counts as 1";
        r.resident_rows(6);
        r.f.tracks().observed = { 4 };
        r.f.c().enforce_cache_limit(r.store, { 5 }, Eviction::Forced);
        EXPECT_EQ(r.f.tracks().keys(), (std::vector<std::uint64_t> { 4, 5 }))
            << "the observed and the protected row stay";
    }
    {
        Resident r; // a whole-store change spares every row, but the threshold still moves up
        r.f.c().set_cache_limit(100);
        r.resident_rows(200);
        r.f.tracks().announce_whole();
        r.f.c().enforce_cache_limit(r.store, {}, Eviction::WithSlack);
        EXPECT_EQ(r.f.tracks().len(), 200u);
        EXPECT_EQ(r.f.c().eviction_threshold(r.store), 200u + 64u);
        r.resident_rows(264);
        r.f.c().enforce_cache_limit(r.store, {}, Eviction::WithSlack);
        EXPECT_EQ(r.f.c().eviction_threshold(r.store), 200u + 64u) << "not looked at again before it outgrows the threshold";
    }
    {
        Resident r; // no limit
        r.f.c().set_cache_limit(~std::uint64_t(0));
        r.resident_rows(20000);
        r.f.c().enforce_cache_limit(r.store, {}, Eviction::Forced);
        EXPECT_EQ(r.f.tracks().len(), 20000u);
    }
}

TEST(ResidentRows, AFaultEnforcesTheLimitButKeepsWhatItRead)
{
    Resident r;
    r.file_rows(300);
    r.f.c().set_cache_limit(100);
    r.resident_rows(160);
    ASSERT_TRUE(r.f.c().fault_into(r.store, r.range(250, 260)).is_ok());
    EXPECT_EQ(r.f.tracks().len(), 100u);
    auto keys = r.f.tracks().keys();
    for (std::uint64_t k = 250; k <= 260; ++k)
        EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
}

TEST(ResidentRows, ReReadingResidentRows)
{
    Resident r;
    r.file_rows(500);
    ASSERT_TRUE(r.f.c().fault_into(r.store, r.range(1, 500)).is_ok());
    r.f.take_traced();
    auto unchanged = r.f.c().refresh_resident_in(std::nullopt);
    ASSERT_TRUE(unchanged.is_ok());
    EXPECT_FALSE(unchanged.value());
    EXPECT_EQ(r.selects_by_key(), (std::vector<std::size_t> { 450, 50 }))
        << "one statement per 450 keys; the empty cues read nothing";

    {
        auto loan = r.f.c().conn();
        exec_ok(*loan, "UPDATE tracks SET title = 'x' WHERE id = 470; DELETE FROM tracks WHERE id = 2;");
    }
    auto changed = r.f.c().refresh_resident_in(std::vector<std::string> { "tracks" });
    ASSERT_TRUE(changed.is_ok());
    EXPECT_TRUE(changed.value());
    EXPECT_EQ(r.f.tracks().get(470)->title, "x");
    EXPECT_FALSE(r.f.tracks().is_resident(2)) << "a row the file no longer has leaves the store";

    r.f.take_traced();
    auto other = r.f.c().refresh_resident_in(std::vector<std::string> { "cues" });
    ASSERT_TRUE(other.is_ok());
    EXPECT_FALSE(other.value());
    EXPECT_TRUE(r.f.take_traced().empty()) << "only the named tables are read";
}

TEST(ResidentRows, KeyClauses)
{
    TableHooks single;
    single.key_columns = { "id" };
    auto [one, one_params] = keys_where_of(single)({ 4, 5 });
    EXPECT_EQ(one, "\"id\" IN (?, ?)");
    EXPECT_EQ(one_params, (std::vector<Value> { Value::integer(4), Value::integer(5) }));

    TableHooks composite;
    composite.key_columns = { "a", "b" };
    composite.key_filter = [](std::uint64_t k) {
        return std::pair<std::string, std::vector<Value>>("\"a\" = ? AND \"b\" = ?", { Value::integer(static_cast<std::int64_t>(k)), Value::integer(-1) });
    };
    auto [many, many_params] = keys_where_of(composite)({ 1, 2 });
    EXPECT_EQ(many, "(\"a\" = ? AND \"b\" = ?) OR (\"a\" = ? AND \"b\" = ?)");
    EXPECT_EQ(many_params, (std::vector<Value> { Value::integer(1), Value::integer(-1), Value::integer(2), Value::integer(-1) }));
}
