#include <gtest/gtest.h>

#include "support/container_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;

namespace {

struct Attachment {
    std::uint64_t id = 0;
    std::string name;
    Blob data;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "attachments",
            { { "id", "id", StorageType::Integer, true, false, false, false }, { "name", "name", StorageType::Text, true, false, false, false },
                { "data", "data", StorageType::Blob, false, false, false, true } },
            "id", {}, {}, {}, 0,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::vector<Value> to_row() const { return { to_value(id), to_value(name), to_value(data) }; }
    static std::vector<Value> default_row() { return Attachment {}.to_row(); }
    static DbResult<Attachment> from_row(const Row& row)
    {
        Attachment a;
        ZUB_TRY(read_field(row, 0, a.id));
        ZUB_TRY(read_field(row, 1, a.name));
        a.data = ZUB_TRY(ColumnValue<Blob>::from_sqlite_value(row.get(2)));
        return a;
    }
};

Bytes bytes(std::size_t n, std::uint8_t seed = 0)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i);
    return b;
}

SharedBytes shared(std::size_t n) { return std::make_shared<const Bytes>(bytes(n)); }

struct BlobFixture {
    ScopedHub hub;
    ModelContainer c = ModelContainer::open_with(Sqlite::in_memory(), Schema().with<Attachment>(test_store<Attachment>()), MigrationPlan {}).value();
    std::uint64_t store = c.cache<Attachment>()->number();
};

} // namespace

TEST(BlobMemo, LeastRecentlyUsedLeavesFirst)
{
    BlobMemo memo;
    BlobKey a { 1, 1, "d" }, b { 1, 2, "d" }, c { 1, 3, "d" };
    memo.insert(a, shared(4), 10);
    memo.insert(b, shared(4), 10);
    ASSERT_TRUE(memo.get(a)) << "reading the first again makes the second the oldest";
    memo.insert(c, shared(4), 10);
    EXPECT_TRUE(memo.get(a));
    EXPECT_FALSE(memo.get(b));
    EXPECT_TRUE(memo.get(c));
    EXPECT_EQ(memo.bytes(), 8u);

    memo.insert(BlobKey { 1, 4, "d" }, shared(20), 10);
    EXPECT_EQ(memo.len(), 2u) << "a blob larger than the budget is never cached";
    memo.insert(BlobKey { 2, 1, "d" }, shared(1), 10);
    memo.forget_store(1);
    EXPECT_EQ(memo.len(), 1u);
    EXPECT_EQ(memo.bytes(), 1u);
    memo.forget_row(2, 1);
    EXPECT_EQ(memo.bytes(), 0u);
}

TEST(BlobMemo, Slices)
{
    Bytes ten = bytes(10);
    EXPECT_EQ(slice(ten, 2, 100), Bytes(ten.begin() + 2, ten.end()));
    EXPECT_TRUE(slice(ten, 5, 5).empty());
    EXPECT_TRUE(slice(ten, 7, 3).empty());
    EXPECT_TRUE(slice(ten, 20, 30).empty());
}

TEST(Blobs, FieldConversions)
{
    EXPECT_EQ(ColumnValue<Blob>::to_sqlite_value(Blob::stored()), Value());
    EXPECT_EQ(ColumnValue<Blob>::to_sqlite_value(Blob::pending({ 1, 2 })), Value::blob({ 1, 2 }));
    EXPECT_FALSE(ColumnValue<Blob>::from_sqlite_value(Value::integer(5)).value().is_pending()) << "any value reads back stored";
    EXPECT_EQ(Blob::pending({ 1, 2, 3 }).debug(), "Blob(pending 3 bytes)");
    EXPECT_EQ(Blob::stored().debug(), "Blob(stored)");
}

TEST(Blobs, SavedBytesAreCachedAndReadLazily)
{
    BlobFixture f;
    f.c.insert(Attachment { 1, "a", Blob::pending(bytes(10)) });
    ASSERT_TRUE(f.c.save().is_ok());
    EXPECT_EQ(f.c.blob_cache_len(), 1u) << "the save put the written bytes in the cache";
    EXPECT_EQ(f.c.blob_range(f.store, 1, "data", 2, 100).value(), slice(bytes(10), 2, 100));

    // A row read back from the file carries a stored blob; the bytes come on demand.
    f.c.blob_forget_field(f.store, 1, "data");
    f.c.cache<Attachment>()->dispose_contents();
    auto elem = f.c.try_get<Attachment>(1).value();
    ASSERT_TRUE(elem);
    EXPECT_FALSE(elem->value()->data.is_pending());
    EXPECT_EQ(f.c.blob_len(f.store, 1, "data").value(), 10u);
    EXPECT_EQ(f.c.blob_cache_len(), 0u) << "lengths do not fill the cache";
    EXPECT_EQ(f.c.blob_range(f.store, 1, "data", 3, 6).value(), (Bytes { 3, 4, 5 }));
    EXPECT_TRUE(f.c.blob_range(f.store, 1, "data", 5, 5).value().empty());
    EXPECT_EQ(*f.c.blob_bytes(f.store, 1, "data").value(), bytes(10));
    EXPECT_EQ(f.c.blob_cache_len(), 1u);

    // Saving the row again with its blob stored keeps the file's bytes.
    test_store_of(f.c.cache<Attachment>()).edit(1, "name", [](Attachment& a) { a.name = "renamed"; });
    ASSERT_TRUE(f.c.save().is_ok());
    f.c.blob_forget_field(f.store, 1, "data");
    EXPECT_EQ(*f.c.blob_bytes(f.store, 1, "data").value(), bytes(10));
    f.c.cache<Attachment>()->dispose_contents();
    ASSERT_TRUE(f.c.try_get<Attachment>(1).value());
    f.c.cache<Attachment>()->replace(1, Attachment { 1, "whole", Blob::stored() }, {});
    f.hub->announce({ f.store, 1 }, "", Op::Set);
    ASSERT_TRUE(f.c.save().is_ok());
    f.c.blob_forget_field(f.store, 1, "data");
    EXPECT_EQ(*f.c.blob_bytes(f.store, 1, "data").value(), bytes(10)) << "a whole-row upsert keeps stored bytes";

    // Deleting the row forgets its cached blob.
    ASSERT_TRUE(f.c.remove<Attachment>(1).is_ok());
    ASSERT_TRUE(f.c.save().is_ok());
    EXPECT_EQ(f.c.blob_cache_len(), 0u);
    EXPECT_EQ(f.c.blob_len(f.store, 1, "data").value(), 0u) << "a row that is gone reads as empty";
    EXPECT_TRUE(f.c.blob_bytes(424242, 1, "data").value()->empty()) << "an unknown store reads as empty";
}

TEST(Blobs, NullBlobHasLengthZeroAndReadsSaveFirst)
{
    BlobFixture f;
    f.c.insert(Attachment { 2, "n", Blob::stored() });
    EXPECT_EQ(f.c.blob_len(f.store, 2, "data").value(), 0u);
    EXPECT_FALSE(f.c.has_unsaved_edits()) << "the read saved first";
}

TEST(Blobs, BudgetChangesEvictAtOnce)
{
    BlobFixture f;
    for (std::uint64_t i = 1; i <= 3; ++i)
        f.c.insert(Attachment { i, "x", Blob::pending(bytes(4)) });
    ASSERT_TRUE(f.c.save().is_ok());
    EXPECT_EQ(f.c.blob_cache_bytes(), 12u);
    f.c.set_blob_cache_limit(9);
    EXPECT_EQ(f.c.blob_cache_bytes(), 8u);
    f.c.set_blob_cache_limit(0);
    EXPECT_EQ(f.c.blob_cache_len(), 0u);
}

TEST(Blobs, ReaderStreamsInQuarterMebibyteChunks)
{
    BlobFixture f;
    f.c.insert(Attachment { 1, "big", Blob::pending(bytes(600 * 1024, 7)) });
    ASSERT_TRUE(f.c.save().is_ok());
    f.c.set_blob_cache_limit(0);
    auto reader = f.c.blob_reader(f.store, 1, "data");
    std::vector<std::uint8_t> buffer(1024 * 1024);
    std::vector<std::size_t> reads;
    Bytes all;
    for (;;) {
        auto n = reader.read(buffer.data(), buffer.size()).value();
        reads.push_back(n);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (n == 0)
            break;
    }
    EXPECT_EQ(reads, (std::vector<std::size_t> { 262144, 262144, 90112, 0 }));
    EXPECT_EQ(all, bytes(600 * 1024, 7));
}
