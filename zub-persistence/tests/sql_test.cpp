#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <zub_persistence/sql.hpp>
#include <zub_persistence/store_seam.hpp>

#include "support/stand_ins.hpp"

using namespace zub_persistence;

TEST(Ident, QuotesEveryNameAndDoublesQuotes)
{
    EXPECT_EQ(ident("id"), "\"id\"");
    EXPECT_EQ(ident("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(ident(""), "\"\"");
    EXPECT_EQ(ident("\""), "\"\"\"\"");
    EXPECT_EQ(ident("h\xC3\xA9"), "\"h\xC3\xA9\"");
}

TEST(QuotedName, ReadsBackWhatIdentWrote)
{
    for (std::string name : { "id", "a\"b", "", "\"", "x y", "\xC3\xA9t\xC3\xA9" })
        EXPECT_EQ(quoted_name(ident(name) + " rest"), name) << name;
    EXPECT_EQ(quoted_name("\"\""), std::string());
    EXPECT_EQ(quoted_name("\"tab\" WHERE 1"), "tab");
    EXPECT_FALSE(quoted_name("\""));
    EXPECT_FALSE(quoted_name("\"abc"));
    EXPECT_FALSE(quoted_name("\"ab\"\""));
    EXPECT_FALSE(quoted_name(" \"a\""));
    EXPECT_FALSE(quoted_name("plain"));
    EXPECT_FALSE(quoted_name(""));
}

TEST(TableSql, SchemaQualification)
{
    EXPECT_EQ(table_sql(std::nullopt, "t"), "\"t\"");
    EXPECT_EQ(table_sql(std::string("aux"), "t"), "\"aux\".\"t\"");
    EXPECT_EQ(pragma_sql(std::nullopt, "table_info", "tracks"), "PRAGMA table_info(\"tracks\")");
    EXPECT_EQ(pragma_sql(std::string("aux"), "index_list", "a\"b"), "PRAGMA \"aux\".index_list(\"a\"\"b\")");
    EXPECT_EQ(column_list(std::vector<std::string> {}), "");
    EXPECT_EQ(column_list(std::vector<std::string> { "a", "b\"" }), "\"a\", \"b\"\"\"");
    EXPECT_EQ(column_list(std::vector<std::string_view> { "x" }), "\"x\"");
}

TEST(SqlLiteral, EveryValueKind)
{
    struct Case {
        Value value;
        const char* literal;
    };
    const Case cases[] = {
        { Value(), "NULL" },
        { Value::integer(-5), "-5" },
        { Value::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808" },
        { Value::real(0.5), "0.5" },
        { Value::real(1e300), "1e300" },
        { Value::real(100.0), "100.0" },
        { Value::real(1.5e-7), "1.5e-7" },
        { Value::real(-3.0), "-3.0" },
        { Value::text("it's"), "'it''s'" },
        { Value::text(""), "''" },
        { Value::blob({ 0, 171, 255 }), "X'00abff'" },
        { Value::blob({}), "X''" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sql_literal(c.value).value(), c.literal);
}

TEST(SqlLiteral, NonFiniteRealsFailWithSchema)
{
    struct Case {
        double value;
        const char* word;
    };
    const Case cases[] = { { std::nan(""), "NaN" }, { INFINITY, "inf" }, { -INFINITY, "-inf" } };
    for (const auto& c : cases) {
        auto r = sql_literal(Value::real(c.value));
        ASSERT_TRUE(r.is_error());
        EXPECT_EQ(r.error().kind, DbErrorKind::Schema);
        EXPECT_EQ(r.error().message, std::string(c.word) + " has no SQL literal to use as a column default");
    }
}

TEST(KeyParam, IntegerKeysNeedNoRegistry)
{
    EXPECT_EQ(key_param(42), Value::integer(42));
    EXPECT_EQ(value_to_handle(Value::integer(42)), 42u);
    EXPECT_FALSE(value_to_handle(Value::integer(-1)));
    EXPECT_FALSE(value_to_handle(Value::real(1.5)));
    EXPECT_FALSE(value_to_handle(Value()));
    EXPECT_FALSE(value_to_handle(Value::blob(Bytes(8))));
}

TEST(KeyParam, WideKeysRoundTripThroughTheRegistry)
{
    test_support::ScopedKeyRegistry registry;
    EXPECT_TRUE(key_param(WIDE_KEY_BIT | 12345).is_null()) << "a handle that names no key";
    auto text = value_to_handle(Value::text("a"));
    ASSERT_TRUE(text);
    EXPECT_NE(*text & WIDE_KEY_BIT, 0u);
    EXPECT_EQ(key_param(*text), Value::text("a"));

    Bytes be(16);
    for (int i = 0; i < 16; ++i)
        be[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    auto wide = value_to_handle(Value::blob(be));
    ASSERT_TRUE(wide);
    EXPECT_EQ(key_param(*wide), Value::blob(be)) << "most significant byte first";

    auto pair = key_handle(RowKey(KeyPair { 1, 2 }));
    ASSERT_TRUE(pair);
    EXPECT_TRUE(key_param(*pair).is_null()) << "a pair key has no parameter form";
}
