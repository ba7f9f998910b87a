#include <gtest/gtest.h>

#include <filesystem>

#include "support/container_fixture.hpp"
#include "support/temp_files.hpp"

using namespace zub_persistence;
using namespace test_support;

TEST(Maintenance, IntegrityCheckReportsDanglingForeignKeys)
{
    ContainerFixture f;
    EXPECT_TRUE(f.c().integrity_check().value().empty());
    {
        auto loan = f.c().conn();
        exec_ok(*loan, "PRAGMA foreign_keys = OFF; CREATE TABLE p (id INTEGER PRIMARY KEY); CREATE TABLE c (id INTEGER PRIMARY KEY, pid REFERENCES p(id)); INSERT INTO c VALUES (3, 9);");
    }
    EXPECT_EQ(f.c().integrity_check().value(), std::vector<std::string> { "foreign key: c row 3 references missing p" });
    EXPECT_EQ(f.c().foreign_key_check().value().size(), 1u);
    EXPECT_FALSE(f.c().foreign_keys_enabled().value());
}

TEST(Maintenance, CheckpointSizeVacuumAndBackup)
{
    TempDir dir;
    ContainerFixture mem;
    EXPECT_EQ(mem.c().checkpoint().value(), (Checkpoint { false, -1, -1 })) << "no write-ahead log in memory";

    ContainerFixture f(file_in(dir, "lib.db"));
    f.c().insert(ContainerFixture::page(1));
    auto size = f.c().size_bytes().value();
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % 512, 0u);
    ASSERT_TRUE(f.c().backup_to(file_in(dir, "copy.db")).is_ok()) << "the backup saves first";
    auto copy = Sqlite::file(file_in(dir, "copy.db")).open().value();
    EXPECT_EQ(scalar(*copy, "SELECT count(*) FROM tracks"), Value::integer(1));
    EXPECT_TRUE(f.c().backup_to(file_in(dir, "copy.db")).is_error()) << "SQLite refuses a target that is not empty";
    ASSERT_TRUE(f.c().vacuum().is_ok());
    auto cp = f.c().checkpoint().value();
    EXPECT_FALSE(cp.busy);
    EXPECT_GE(cp.log, 0);
}

// Temporary storage is in memory, but a vacuum's copy of the whole file is not;
// and the vacuum leaves a connection's temporary tables as they were.
TEST(Maintenance, VacuumCopiesOnDiskAndKeepsTemporaryTables)
{
    TempDir dir;
    TempFileWatch temp;
    ASSERT_TRUE(temp.watching());
    ContainerFixture f(file_in(dir, "lib.db"));
    {
        // A copy larger than its cache: SQLite opens a temporary file only to spill into.
        auto loan = f.c().conn();
        exec_ok(*loan, "PRAGMA cache_size = 10;");
    }
    f.c().set_cache_limit(2000);
    for (std::uint64_t id = 1; id <= 2000; ++id)
        f.c().insert(library_track(id));
    ASSERT_TRUE(f.c().vacuum().is_ok());
    EXPECT_TRUE(temp.created()) << "the copy went to a temporary file";
    EXPECT_EQ(f.file_scalar("PRAGMA temp_store"), Value::integer(2)) << "and temporary storage is back in memory";

    {
        auto loan = f.c().conn();
        exec_ok(*loan, "CREATE TEMP TABLE scratch (x); INSERT INTO scratch VALUES (7);");
    }
    f.c().insert(library_track(2001));
    ASSERT_TRUE(f.c().vacuum().is_ok());
    EXPECT_EQ(f.file_scalar("SELECT x FROM temp.scratch"), Value::integer(7));
    EXPECT_EQ(f.file_scalar("SELECT count(*) FROM tracks"), Value::integer(2001));
}

TEST(AttachedDatabases, NamesMustBePlain)
{
    ContainerFixture f;
    f.take_traced();
    auto r = f.c().attach_database("my-db", "/tmp/x.db", Schema());
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().display(), "Unsupported: attach_database: \"my-db\" is not a plain SQL schema name");
    EXPECT_TRUE(f.take_traced().empty());
    EXPECT_TRUE(f.c().detach_database("never").is_ok());
}

TEST(AttachedDatabases, ReadOnlyAttachNeverCreatesAFile)
{
    TempDir dir;
    ContainerFixture f;
    std::string missing = file_in(dir, "a?b.db");
    f.take_traced();
    auto r = f.c().attach_database("aux", missing, Schema());
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Driver);
    EXPECT_TRUE(r.error().message.starts_with("attach_database: cannot open " + missing + " read-only: ")) << r.error().message;
    EXPECT_FALSE(std::filesystem::exists(missing));
    auto traced = f.take_traced();
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced[0], "ATTACH DATABASE 'file:" + file_in(dir, "a%3Fb.db") + "?mode=ro' AS \"aux\"");
    EXPECT_TRUE(f.c().attached_databases().empty());
}

TEST(AttachedDatabases, AttachReadsTablesThereAndDetachEvictsTheirRows)
{
    TempDir dir;
    write_other_cues(file_in(dir, "other.db"));
    ScopedHub hub;
    auto c = ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Track>(test_store<Track>()), MigrationPlan {})
                 .value();
    ASSERT_TRUE(c.attach_database("aux", file_in(dir, "other.db"), Schema().with<Cue>(test_store<Cue>())).is_ok());
    EXPECT_EQ(c.attached_databases(), std::vector<std::string> { "aux" });
    auto got = c.try_get<Cue>(5).value();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value()->title, "five");
    // Attaching the same name again detaches the first one first.
    ASSERT_TRUE(c.attach_database("aux", file_in(dir, "other.db"), Schema().with<Cue>(test_store<Cue>())).is_ok());
    EXPECT_EQ(c.attached_databases(), std::vector<std::string> { "aux" });
    ASSERT_TRUE(c.try_get<Cue>(5).value());
    ASSERT_TRUE(c.detach_database("aux").is_ok());
    EXPECT_TRUE(c.attached_databases().empty());
    EXPECT_EQ(c.cache<Cue>()->len(), 0u);
}

TEST(Versions, ExternalCommitsAreNoticed)
{
    TempDir dir;
    ContainerFixture f(file_in(dir, "lib.db"));
    f.c().insert(ContainerFixture::page(1));
    ASSERT_TRUE(f.c().save().is_ok());
    EXPECT_FALSE(f.c().check_external().value()) << "our own commits do not count";
    {
        auto other = Sqlite::file(file_in(dir, "lib.db")).open().value();
        exec_ok(*other, "UPDATE tracks SET title = 'elsewhere'");
    }
    EXPECT_TRUE(f.c().check_external().value());
    EXPECT_EQ(f.tracks().get(1)->title, "elsewhere");
    EXPECT_FALSE(f.c().check_external().value());
    EXPECT_EQ(f.c().db_version().value(), 0u);
}
