#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <zub_persistence/value.hpp>

using namespace zub_persistence;

TEST(Value, DebugFormsOfEveryCase)
{
    struct Case {
        Value value;
        const char* expected;
    };
    const Case cases[] = {
        { Value(), "Null" },
        { Value::integer(-42), "Int(-42)" },
        { Value::real(1.0), "Real(1.0)" },
        { Value::real(0.25), "Real(0.25)" },
        { Value::real(1e20), "Real(1e20)" },
        { Value::real(1.5e-7), "Real(1.5e-7)" },
        { Value::real(123456.5), "Real(123456.5)" },
        { Value::text("a\"b\\c\n"), "Text(\"a\\\"b\\\\c\\n\")" },
        { Value::text("12"), "Text(\"12\")" },
        { Value::blob({ 1, 2, 255 }), "Blob([1, 2, 255])" },
        { Value::blob({}), "Blob([])" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug_string(c.value), c.expected);
}

TEST(Value, AccessorsConvertOrFailWithDecode)
{
    EXPECT_EQ(as_real(Value::integer(3)).value(), 3.0);
    auto bad = as_int(Value::real(3.0));
    ASSERT_TRUE(bad.is_error());
    EXPECT_EQ(bad.error().kind, DbErrorKind::Decode);
    EXPECT_EQ(bad.error().message, "expected INTEGER, found Real(3.0)");
    EXPECT_EQ(as_text(Value::text("x")).value(), "x");
    EXPECT_EQ(as_text(Value()).error().message, "expected TEXT, found Null");
    EXPECT_EQ(as_blob(Value::integer(1)).error().message, "expected BLOB, found Int(1)");
    EXPECT_EQ(as_real(Value::text("1")).error().message, "expected REAL, found Text(\"1\")");
}

TEST(Value, EqualityComparesTheCaseThenTheContents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const Case cases[] = {
        { Value(), Value::null(), true },
        { Value(), Value::integer(0), false },
        { Value::integer(1), Value::real(1.0), false },
        { Value::integer(-7), Value::integer(-7), true },
        { Value::real(0.0), Value::real(-0.0), true },
        { Value::real(nan), Value::real(nan), false },
        { Value::text("a"), Value::text("a"), true },
        { Value::text("a"), Value::text("ab"), false },
        { Value::text(""), Value::blob({}), false },
        { Value::text(std::string("a\0b", 3)), Value::text(std::string("a\0c", 3)), false },
        { Value::blob({ 1, 2 }), Value::blob({ 1, 2 }), true },
        { Value::blob({ 1, 2 }), Value::blob({ 1, 2, 0 }), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << debug_string(c.a) << " == " << debug_string(c.b);
        EXPECT_EQ(c.b == c.a, c.equal) << debug_string(c.b) << " == " << debug_string(c.a);
    }
}

TEST(Row, GetPastTheEndIsNull)
{
    ValueRow empty;
    EXPECT_TRUE(empty.is_empty());
    EXPECT_TRUE(empty.get(0).is_null());
    EXPECT_TRUE(empty.get(7).is_null());
    ValueRow row({ Value::integer(1), Value::text("a") });
    EXPECT_EQ(row.len(), 2u);
    EXPECT_FALSE(row.is_empty());
    EXPECT_EQ(row.get(1), Value::text("a"));
    EXPECT_TRUE(row.get(2).is_null());
}

TEST(ColumnValue, ConversionsKeepBitsAndRejectOtherTypes)
{
    EXPECT_EQ(ColumnValue<std::uint8_t>::from_sqlite_value(Value::integer(300)).value(), 44);
    EXPECT_EQ(ColumnValue<std::uint8_t>::from_sqlite_value(Value::integer(256)).value(), 0);
    EXPECT_EQ(ColumnValue<std::uint8_t>::from_sqlite_value(Value::integer(-1)).value(), 255);
    EXPECT_EQ(ColumnValue<std::uint16_t>::from_sqlite_value(Value::integer(65537)).value(), 1);
    EXPECT_EQ(ColumnValue<std::uint64_t>::from_sqlite_value(Value::integer(-1)).value(), ~std::uint64_t(0));
    EXPECT_EQ(ColumnValue<std::uint64_t>::to_sqlite_value(~std::uint64_t(0)), Value::integer(-1));
    EXPECT_TRUE(ColumnValue<bool>::from_sqlite_value(Value::integer(2)).value());
    EXPECT_FALSE(ColumnValue<bool>::from_sqlite_value(Value::integer(0)).value());
    EXPECT_EQ(ColumnValue<double>::from_sqlite_value(Value::integer(7)).value(), 7.0);
    EXPECT_EQ(ColumnValue<float>::from_sqlite_value(Value::real(0.1)).value(), 0.1f);

    auto text_null = ColumnValue<std::string>::from_sqlite_value(Value());
    ASSERT_TRUE(text_null.is_error());
    EXPECT_EQ(text_null.error().display(), "Decode: expected TEXT, found Null");
    EXPECT_EQ(ColumnValue<std::int64_t>::from_sqlite_value(Value::text("12")).error().message, "expected INTEGER, found Text(\"12\")");
    EXPECT_EQ(ColumnValue<double>::from_sqlite_value(Value::text("1")).error().message, "expected REAL, found Text(\"1\")");
    EXPECT_EQ(ColumnValue<Bytes>::from_sqlite_value(Value::text("1")).error().message, "expected BLOB, found Text(\"1\")");
}

TEST(ColumnValue, UuidNeedsSixteenBytes)
{
    Uuid u;
    for (int i = 0; i < 16; ++i)
        u.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    Value v = ColumnValue<Uuid>::to_sqlite_value(u);
    EXPECT_EQ(ColumnValue<Uuid>::from_sqlite_value(v).value(), u);
    auto short_blob = ColumnValue<Uuid>::from_sqlite_value(Value::blob(Bytes(15)));
    ASSERT_TRUE(short_blob.is_error());
    EXPECT_EQ(short_blob.error().kind, DbErrorKind::Decode);
    EXPECT_EQ(short_blob.error().message, "uuid: invalid length: expected 16 bytes, found 15");
    EXPECT_EQ(ColumnValue<Uuid>::from_sqlite_value(Value::integer(1)).error().message, "expected BLOB, found Int(1)");
}

TEST(ColumnValue, NullLeavesTheFieldDefault)
{
    ValueRow row({ Value(), Value::integer(5) });
    std::int64_t a = 9, b = 0, c = 3;
    EXPECT_TRUE(read_field(row, 0, a).is_ok());
    EXPECT_TRUE(read_field(row, 1, b).is_ok());
    EXPECT_TRUE(read_field(row, 2, c).is_ok());
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 3);
    std::string t;
    EXPECT_TRUE(read_field(ValueRow({ Value::integer(1) }), 0, t).is_error());
}

TEST(DbError, DisplayAndDebugForms)
{
    DbError e(DbErrorKind::Unsupported, "x");
    EXPECT_EQ(e.display(), "Unsupported: x");
    EXPECT_EQ(e.debug(), "DbError { kind: Unsupported, message: \"x\" }");
    EXPECT_EQ(DbError::driver("a \"b\"").debug(), "DbError { kind: Driver, message: \"a \\\"b\\\"\" }");
    const char* names[] = { "Closed", "Busy", "Cancelled", "Panicked", "CommittedRefreshFailed", "Driver", "Schema", "BadKey", "Decode", "Unsupported", "Deny" };
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(kind_name(static_cast<DbErrorKind>(i)), names[i]);
}

TEST(ForeignKeyViolation, DisplayWithAndWithoutRowid)
{
    ForeignKeyViolation with { "child", 7, "parent", 0 };
    EXPECT_EQ(with.display(), "foreign key: child row 7 references missing parent");
    ForeignKeyViolation without { "child", std::nullopt, "parent", 1 };
    EXPECT_EQ(without.display(), "foreign key: child row references missing parent");
}

TEST(Secret, DebugNeverShowsTheText)
{
    Secret s("hunter2");
    EXPECT_EQ(Secret::debug(), "Secret(\u2026)");
    EXPECT_EQ(Secret::debug().size(), 11u);
    EXPECT_EQ(s.expose(), "hunter2");
    Secret moved(std::move(s));
    EXPECT_EQ(moved.expose(), "hunter2");
    moved = Secret("other");
    EXPECT_EQ(moved.expose(), "other");
}

TEST(ShortestReal, LayoutRules)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 3.0, "3.0" }, { 0.5, "0.5" }, { 100.0, "100.0" }, { 1e300, "1e300" }, { 1e16, "1e16" },
        { 9999999999999998.0, "9999999999999998.0" }, { 0.0001, "0.0001" }, { 0.00001, "1e-5" },
        { -2.5, "-2.5" }, { 0.0, "0.0" }, { -0.0, "-0.0" }, { 0.1 + 0.2, "0.30000000000000004" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortest_real(c.value), c.text) << c.value;
}
