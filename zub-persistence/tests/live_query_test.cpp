#include <gtest/gtest.h>

#include <random>

#include <zub_persistence/live_query.hpp>

#include "query_state.hpp"
#include "support/container_fixture.hpp"
#include "support/query_mix.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;
using Ids = std::vector<std::uint64_t>;

RowEvent ins(std::size_t i, std::uint64_t id) { return RowEvent { RowEvent::Inserted { i, id } }; }
RowEvent rem(std::size_t i, std::uint64_t id) { return RowEvent { RowEvent::Removed { i, id } }; }
RowEvent mov(std::size_t a, std::size_t b, std::uint64_t id) { return RowEvent { RowEvent::Moved { a, b, id } }; }
QueryEvents changes(std::vector<RowEvent> e) { return QueryEvents { QueryEvents::Changes { std::move(e) } }; }
const QueryEvents RELOAD { QueryEvents::Reload {} };
const QueryEvents UNCHANGED { QueryEvents::Unchanged {} };

Ids replay(Ids list, const std::vector<RowEvent>& events)
{
    for (const auto& e : events) {
        if (auto* i = std::get_if<RowEvent::Inserted>(&e.event)) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i->index), i->id);
        } else if (auto* r = std::get_if<RowEvent::Removed>(&e.event)) {
            EXPECT_EQ(list.at(r->index), r->id);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(r->index));
        } else {
            auto& m = std::get<RowEvent::Moved>(e.event);
            EXPECT_EQ(list.at(m.from), m.id);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(m.from));
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(m.to), m.id);
        }
    }
    return list;
}

TEST(ResultMerge, EventsForANewAnswer)
{
    struct Case {
        const char* why;
        Ids old_ids, new_ids;
        QueryEvents want;
    };
    Case cases[] = {
        { "equal answers", { 1, 2, 3 }, { 1, 2, 3 }, UNCHANGED },
        { "one removal", { 1, 2, 3, 4 }, { 1, 3, 4 }, changes({ rem(1, 2) }) },
        { "second try moves the new survivor", { 1, 2, 3 }, { 3, 1, 2 }, changes({ mov(2, 0, 3) }) },
        { "first try moves the old survivor", { 1, 2, 3 }, { 2, 3, 1 }, changes({ mov(0, 2, 1) }) },
        { "two swaps need a reload", { 1, 2, 3, 4 }, { 2, 1, 4, 3 }, RELOAD },
        { "move then insert", { 5, 1 }, { 1, 7, 5 }, changes({ mov(0, 1, 5), ins(1, 7) }) },
        { "removals descend, then insertions", { 1, 2, 3 }, { 4 }, changes({ rem(2, 3), rem(1, 2), rem(0, 1), ins(0, 4) }) },
        { "from empty", {}, { 8, 9 }, changes({ ins(0, 8), ins(1, 9) }) },
        { "to empty", { 8, 9 }, {}, changes({ rem(1, 9), rem(0, 8) }) },
    };
    for (auto& c : cases) {
        ResultSet r = ResultSet::create(Fetch {});
        r.reset(c.old_ids);
        EXPECT_EQ(r.adopt(c.new_ids), c.want) << c.why;
        EXPECT_EQ(r.ids, c.new_ids) << c.why;
    }
}

// Whatever the lists, the events applied to the old list give the new one.
TEST(ResultMerge, EventsAlwaysReproduceTheNewList)
{
    std::mt19937_64 rng(1212);
    int reloads = 0, changed = 0;
    for (int n = 0; n < 3000; ++n) {
        Ids pool(12);
        std::iota(pool.begin(), pool.end(), 1);
        std::shuffle(pool.begin(), pool.end(), rng);
        Ids old_ids(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(rng() % 8));
        Ids new_ids = old_ids;
        for (std::uint64_t edits = rng() % 3; edits > 0; --edits) {
            switch (rng() % 3) {
            case 0:
                if (!new_ids.empty())
                    new_ids.erase(new_ids.begin() + static_cast<std::ptrdiff_t>(rng() % new_ids.size()));
                break;
            case 1: {
                std::uint64_t fresh = pool[8 + rng() % 4];
                if (std::find(new_ids.begin(), new_ids.end(), fresh) == new_ids.end())
                    new_ids.insert(new_ids.begin() + static_cast<std::ptrdiff_t>(rng() % (new_ids.size() + 1)), fresh);
                break;
            }
            default:
                if (new_ids.size() > 1) {
                    auto from = rng() % new_ids.size();
                    auto id = new_ids[from];
                    new_ids.erase(new_ids.begin() + static_cast<std::ptrdiff_t>(from));
                    new_ids.insert(new_ids.begin() + static_cast<std::ptrdiff_t>(rng() % (new_ids.size() + 1)), id);
                }
            }
        }
        ResultSet r = ResultSet::create(Fetch {});
        r.reset(old_ids);
        QueryEvents e = r.adopt(new_ids);
        if (auto* c = std::get_if<QueryEvents::Changes>(&e.value)) {
            ++changed;
            EXPECT_EQ(replay(old_ids, c->events), new_ids);
        } else if (e.is<QueryEvents::Reload>()) {
            ++reloads;
        } else {
            EXPECT_EQ(old_ids, new_ids);
        }
    }
    EXPECT_GT(changed, 1000);
    EXPECT_GT(reloads, 0);
}

struct Live : ContainerFixture {
    explicit Live(std::optional<std::string> file = std::nullopt) : ContainerFixture(std::move(file))
    {
        for (std::uint64_t id = 1; id <= 6; ++id) {
            Track p = page(id, id % 2 ? "Odd" : "even");
            p.plays = static_cast<std::int64_t>(id);
            c().insert(p);
        }
        EXPECT_TRUE(c().save().is_ok());
        (void)take_traced();
    }
    Query<Track> plays_at_least(std::int64_t n)
    {
        return install_query<Track>(c(),
                                    Fetch {}.filter(Pred::ge("plays", Value::integer(n))).sort(Sort::desc("plays")));
    }
    void set_plays(std::uint64_t id, std::int64_t v)
    {
        tracks().edit(id, "plays", [&](Track& p) { p.plays = v; });
    }
    std::size_t query_reads()
    {
        std::size_t n = 0;
        for (const auto& s : take_traced())
            n += s.starts_with("SELECT \"tracks\".\"id\" FROM") || s.starts_with("SELECT \"cues\".\"id\" FROM") ? 1 : 0;
        return n;
    }
};

TEST(LiveQueries, InstallAnswersAtOnceWithVersionZero)
{
    Live f;
    auto q = f.plays_at_least(4);
    EXPECT_EQ(q.try_ids().value(), (Ids { 6, 5, 4 }));
    EXPECT_EQ(q.version(), 0u);
    EXPECT_EQ(q.take_events(), UNCHANGED);
    auto all = install_query<Track>(f.c(), Fetch {});
    EXPECT_EQ(all.try_ids().value(), (Ids { 1, 2, 3, 4, 5, 6 }));
    auto built = QueryBuilder<Track>(f.c())
                     .filter(Pred::ge("plays", Value::integer(2)))
                     .filter(Pred::le("plays", Value::integer(5)))
                     .sort(Sort::asc("title"))
                     .limit(3)
                     .live();
    EXPECT_EQ(built.try_ids().value(), (Ids { 3, 5, 2 }));
    auto rows = q.try_collect().value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 6u);
    EXPECT_EQ(rows[2].title, "even");
}

TEST(LiveQueries, SavedChangesArriveAsRowEventsAndVersionBumps)
{
    Live f;
    auto q = f.plays_at_least(4);
    f.set_plays(1, 10);
    EXPECT_TRUE(q.state()->stale);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_FALSE(q.state()->stale);
    EXPECT_EQ(q.version(), 1u);
    EXPECT_EQ(q.try_ids().value(), (Ids { 1, 6, 5, 4 }));
    f.c().insert(Track { 9, "https://nine", "nine", 5, 0, 0, 0 });
    ASSERT_TRUE(f.c().remove<Track>(4).is_ok());
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.try_ids().value(), (Ids { 1, 6, 5, 9 }));
    EXPECT_EQ(q.version(), 2u);
    // Both requeries' events wait together for the consumer.
    EXPECT_EQ(q.take_events(), changes({ ins(0, 1), rem(3, 4), ins(3, 9) }));
    EXPECT_EQ(q.take_events(), UNCHANGED);
}

TEST(LiveQueries, ReloadStaysPendingAcrossLaterChanges)
{
    Live f;
    auto q = f.plays_at_least(3);
    // 6,5,4,3 becomes 5,6,3,4: two swaps.
    f.set_plays(6, 5);
    f.set_plays(5, 6);
    f.set_plays(3, 4);
    f.set_plays(4, 3);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.try_ids().value(), (Ids { 5, 6, 3, 4 }));
    f.set_plays(2, 100);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(q.version(), 2u);
    EXPECT_EQ(q.take_events(), RELOAD);
}

TEST(LiveQueries, ValueChangesThatKeepTheAnswerCostNothing)
{
    Live f;
    auto q = f.plays_at_least(4);
    EXPECT_EQ(f.query_reads(), 1u);
    f.set_plays(5, 50);
    f.set_plays(5, 5);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(f.query_reads(), 1u) << "two changes, one requery";
    EXPECT_EQ(q.version(), 0u);
    EXPECT_EQ(q.take_events(), UNCHANGED);
}

TEST(LiveQueries, ReadingAStaleQueryRequeriesItWithoutAutosave)
{
    Live f;
    f.c().set_live(false);
    auto q = f.plays_at_least(6);
    f.set_plays(2, 7);
    f.c().insert(Track { 9, "https://nine", "nine", 1, 0, 0, 0 });
    // Not saved: the query reads the file, which still has the old values.
    EXPECT_EQ(q.try_ids().value(), (Ids { 6 }));
    EXPECT_FALSE(q.state()->stale);
    EXPECT_TRUE(q.state()->stale_after_save);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_FALSE(q.state()->stale_after_save);
    EXPECT_EQ(q.try_ids().value(), (Ids { 2, 6 }));

    f.set_plays(3, 8);
    auto fresh = f.plays_at_least(7);
    EXPECT_TRUE(fresh.state()->stale_after_save) << "installed while edits were unsaved";
}

TEST(LiveQueries, ErrorsKeepThePreviousAnswerUntilAnAnswerSucceeds)
{
    Live f;
    auto q = query_raw<Track>(f.c(), "SELECT \"id\" FROM \"tracks\" WHERE \"plays\" > ? ORDER BY \"id\"",
                              { Value::integer(4) }, { "tracks" });
    EXPECT_EQ(q.try_ids().value(), (Ids { 5, 6 }));
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "ALTER TABLE \"tracks\" RENAME TO \"gone\"");
    }
    f.c().requery(*q.state());
    auto failed = q.try_ids();
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().kind, DbErrorKind::Driver);
    EXPECT_EQ(f.c().error_text(), std::optional<std::string>(failed.error().display()));
    EXPECT_EQ(q.state()->results.borrow("test")->ids, (Ids { 5, 6 }));
    EXPECT_EQ(q.version(), 0u);
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "ALTER TABLE \"gone\" RENAME TO \"tracks\"; DELETE FROM \"tracks\" WHERE \"id\" = 5");
    }
    f.c().requery(*q.state());
    EXPECT_EQ(q.try_ids().value(), (Ids { 6 }));
}

TEST(LiveQueries, CompileErrorsAreUnsupportedAndFoldingFallsBack)
{
    Live f;
    auto unwired = install_query<Track>(
        f.c(), Fetch {}.filter(Pred::related(Quantifier {}, "tracks", "plays", "play", Pred::all())));
    auto e = unwired.try_ids();
    ASSERT_TRUE(e.is_error());
    EXPECT_EQ(e.error().display(), "Unsupported: `tracks.plays` is not a wired relation of this container");

    Fetch folding = Fetch {}
                        .filter(Pred::contains_fold("title", "OD"))
                        .filter(Pred::gt("plays", Value::integer(1)))
                        .sort(Sort::desc("plays"));
    folding.limit = 1;
    f.c().set_unicode_fold(false);
    auto fallback = install_query<Track>(f.c(), folding);
    // The limit applies after the in-memory test: 5 is the first odd row, not 6.
    EXPECT_EQ(fallback.try_ids().value(), (Ids { 5 }));
    auto counted = install_count<Track>(f.c(), Fetch {}.filter(Pred::prefix_fold("title", "o")));
    EXPECT_EQ(counted.try_count().value(), 3u);

    f.c().set_unicode_fold(true);
    auto compiled = install_query<Track>(f.c(), std::move(folding));
    EXPECT_EQ(compiled.try_ids().value(), (Ids { 5 }));
    // Folding with a relation has no fallback.
    f.c().set_unicode_fold(false);
    auto refused
        = install_query<Track>(f.c(),
                               Fetch {}.filter(Pred::contains_fold("title", "x")
                                               | Pred::related(Quantifier {}, "tracks", "r", "t", Pred::all())));
    EXPECT_EQ(refused.try_ids().error().kind, DbErrorKind::Unsupported);
}

TEST(LiveQueries, CountsFollowChangesAndTheirLimit)
{
    Live f;
    Fetch fetch = Fetch {}.filter(Pred::ge("plays", Value::integer(2)));
    fetch.limit = 4;
    auto capped = install_count<Track>(f.c(), fetch);
    auto plain = install_count<Track>(f.c(), Fetch {}.filter(Pred::ge("plays", Value::integer(2))));
    EXPECT_EQ(capped.try_count().value(), 4u);
    EXPECT_EQ(plain.try_count().value(), 5u);
    f.set_plays(1, 3);
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_EQ(plain.try_count().value(), 6u);
    EXPECT_EQ(plain.version(), 1u);
    EXPECT_EQ(capped.version(), 0u) << "still capped at 4";
    EXPECT_EQ(plain.take_events(), UNCHANGED) << "counts record no row events";
}

TEST(LiveQueries, CollectFaultsEvictedRowsBackIn)
{
    Live f;
    auto q = f.plays_at_least(2);
    ASSERT_EQ(f.tracks().depopulate_many({ 3, 5 }), 2u);
    (void)f.take_traced();
    auto rows = q.try_collect().value();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].id, 5u);
    EXPECT_EQ(rows[3].id, 3u);
    EXPECT_TRUE(f.tracks().is_resident(5));
    // A key whose row is gone from the file is skipped.
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "DELETE FROM \"tracks\" WHERE \"id\" = 4");
    }
    ASSERT_EQ(f.tracks().depopulate_many({ 4 }), 1u);
    EXPECT_EQ(q.try_collect().value().size(), 4u);
}

TEST(LiveQueries, TheNamingSnapshotCopiesTheRegistrations)
{
    Live f;
    RelationNames names;
    names.to_one.push_back({ RelInfo { "tracks", "marks", "id", "cues", "id", "page", "place" }, std::nullopt });
    names.fks.push_back(FkInfo { "cues", "owner", "place", "tracks", "id" });
    f.c().set_relation_names(names);
    f.c().set_unicode_fold(false);
    SqlSnapshot s = f.c().sql_snapshot();
    EXPECT_EQ(s.table_sql("tracks"), "\"tracks\"");
    EXPECT_EQ(s.key_of("cues"), std::optional<std::string>("id"));
    EXPECT_EQ(s.tables.size(), 2u);
    EXPECT_FALSE(s.unicode_fold());
    ASSERT_EQ(s.rels.size(), 1u);
    EXPECT_EQ(s.rels[0].child_name, "page");
    ASSERT_TRUE(s.relation("cues", "owner"));
    // Taken once, it does not follow the container.
    f.c().set_unicode_fold(true);
    EXPECT_FALSE(s.unicode_fold());
}

TEST(LiveQueries, DetachedTablesAnswerEmptyWithoutError)
{
    TempDir dir;
    write_other_cues(file_in(dir, "other.db"));
    ScopedHub hub;
    auto c = ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Track>(test_store<Track>()), MigrationPlan {})
                 .value();
    ASSERT_TRUE(c.attach_database("aux", file_in(dir, "other.db"), Schema().with<Cue>(test_store<Cue>())).is_ok());
    auto q = install_query<Cue>(c, Fetch {});
    EXPECT_EQ(q.try_ids().value(), (Ids { 5 }));
    EXPECT_EQ(c.sql_snapshot().table_sql("cues"), "\"aux\".\"cues\"");
    EXPECT_FALSE(c.table_detached("cues"));
    ASSERT_TRUE(c.detach_database("aux").is_ok());
    EXPECT_TRUE(c.table_detached("cues"));
    EXPECT_FALSE(c.table_detached("tracks"));
    EXPECT_FALSE(c.table_detached("nothing"));
    EXPECT_EQ(q.try_ids().value(), Ids {});
    EXPECT_EQ(q.version(), 1u);
}

TEST(LiveQueries, ExternalCommitsRequeryEverything)
{
    TempDir dir;
    Live f(file_in(dir, "lib.db"));
    auto q = f.plays_at_least(6);
    {
        auto other = Sqlite::file(file_in(dir, "lib.db")).open().value();
        exec_ok(*other, "UPDATE tracks SET plays = 9 WHERE id = 1");
    }
    EXPECT_TRUE(f.c().check_external().value());
    EXPECT_EQ(q.try_ids().value(), (Ids { 1, 6 }));
    EXPECT_FALSE(f.c().check_external().value());
}

// One changed row requeries exactly the queries that read what changed.
TEST(LiveQueries, OneChangeRequeriesOnlyTheQueriesItTouches)
{
    using K = MixedQuery::Kind;
    ContainerFixture f;
    for (std::uint64_t id = 1; id <= 300; ++id)
        f.c().insert(mixed_page(id));
    for (std::uint64_t id = 1; id <= 60; ++id)
        f.c().insert(Cue { id, "u", "b", static_cast<std::int64_t>(id % 50), 0 });
    ASSERT_TRUE(f.c().save().is_ok());
    std::vector<std::pair<K, Query<Track>>> tracks;
    std::vector<Query<Cue>> cues;
    for (auto& m : query_mix()) {
        if (m.kind == K::Cues)
            cues.push_back(install_query<Cue>(f.c(), std::move(m.fetch)));
        else
            tracks.emplace_back(m.kind, install_query<Track>(f.c(), std::move(m.fetch)));
    }
    ASSERT_EQ(tracks.size() + cues.size(), 50u);

    struct Case {
        const char* why;
        std::function<void()> change;
        std::vector<K> touched;
    };
    Case cases[] = {
        { "a title",
          [&] { f.tracks().edit(7, "title", [](Track& p) { p.title = "Title of page 1 now"; }); },
          { K::Title } },
        { "plays", [&] { f.tracks().edit(8, "plays", [](Track& p) { p.plays = 4; }); }, { K::Plays } },
        { "last play, read by two kinds",
          [&] { f.tracks().edit(9, "last_played", [](Track& p) { p.last_played = 1700000000; }); },
          { K::Plays, K::Recent } },
        { "skips", [&] { f.tracks().edit(10, "skips", [](Track& p) { p.skips = 1; }); }, { K::Skips } },
        { "a path no query reads", [&] { f.tracks().edit(11, "path", [](Track& p) { p.path = "x"; }); }, {} },
        { "a cue", [&] { f.cues().edit(3, "place", [](Cue& b) { b.place = 4; }); }, { K::Cues } },
        { "a new page", [&] { f.c().insert(mixed_page(301)); }, { K::Plays, K::Title, K::Recent, K::Skips } },
    };
    for (const auto& c : cases) {
        (void)f.take_traced();
        c.change();
        ASSERT_TRUE(f.c().save().is_ok()) << c.why;
        std::size_t reads = 0;
        for (const auto& s : f.take_traced())
            reads += s.starts_with("SELECT \"tracks\".\"id\" FROM") || s.starts_with("SELECT \"cues\".\"id\" FROM") ? 1
                                                                                                                    : 0;
        EXPECT_EQ(reads, 10 * c.touched.size()) << c.why;
        for (auto& [kind, q] : tracks)
            EXPECT_EQ(q.state()->stale || q.state()->stale_after_save, false) << c.why;
    }
    // The answers followed the changes.
    EXPECT_EQ(tracks[1].second.try_ids().value()[1], 7u) << "page 7 now sorts right after page 1";
    EXPECT_EQ(cues[0].try_ids().value(), (Ids { 3, 4, 54 }));
    EXPECT_EQ(cues[1].try_ids().value(), (Ids { 9, 59 }));
}

} // namespace
