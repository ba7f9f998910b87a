#pragma once

// The values that cross between the persistence engine and SQLite, the rows
// they arrive in, the conversions of record fields, and the engine's errors.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>

namespace zub_persistence {

using Bytes = std::vector<std::uint8_t>;

// One SQL value. The case number is the stored tag (0 to 4).
class Value {
public:
    enum class Tag : std::uint8_t { Null = 0, Int = 1, Real = 2, Text = 3, Blob = 4 };

    Value() = default;
    static Value null() { return Value(); }
    static Value integer(std::int64_t v) { return Value(Storage(std::in_place_index<1>, v)); }
    static Value real(double v) { return Value(Storage(std::in_place_index<2>, v)); }
    static Value text(std::string v) { return Value(Storage(std::in_place_index<3>, std::move(v))); }
    static Value blob(Bytes v) { return Value(Storage(std::in_place_index<4>, std::move(v))); }

    Tag tag() const { return static_cast<Tag>(m_data.index()); }
    bool is_null() const { return tag() == Tag::Null; }
    bool is_int() const { return tag() == Tag::Int; }
    bool is_real() const { return tag() == Tag::Real; }
    bool is_text() const { return tag() == Tag::Text; }
    bool is_blob() const { return tag() == Tag::Blob; }

    // Unchecked access for callers that looked at the tag first.
    std::int64_t int_unchecked() const { return std::get<1>(m_data); }
    double real_unchecked() const { return std::get<2>(m_data); }
    const std::string& text_unchecked() const { return std::get<3>(m_data); }
    const Bytes& blob_unchecked() const { return std::get<4>(m_data); }
    std::string take_text() && { return std::move(std::get<3>(m_data)); }
    Bytes take_blob() && { return std::move(std::get<4>(m_data)); }

    bool operator==(const Value& other) const = default;

private:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;
    explicit Value(Storage s) : m_data(std::move(s)) {}
    Storage m_data;
};

// The debug form used inside error messages: Null, Int(3), Real(1.0), Text("a"), Blob([1, 2]).
std::string debug_string(const Value& value);

// A float in its shortest round-trip form, always with a decimal point or an
// exponent; the exponent form (lower-case e, no plus sign) is used at 1e16 and
// above and for non-zero magnitudes below 1e-4. Finite numbers only.
std::string shortest_real(double value);

// Text in double quotes with backslash escapes for quotes, backslashes and control characters.
std::string quoted_debug(std::string_view text);

enum class DbErrorKind : std::uint8_t {
    Closed = 0,
    Busy = 1,
    Cancelled = 2,
    Panicked = 3,
    CommittedRefreshFailed = 4,
    Driver = 5,
    Schema = 6,
    BadKey = 7,
    Decode = 8,
    Unsupported = 9,
    Deny = 10,
};

std::string_view kind_name(DbErrorKind kind);

struct DbError {
    DbErrorKind kind;
    std::string message;

    DbError(DbErrorKind k, std::string_view m) : kind(k), message(m) {}
    static DbError driver(std::string_view message) { return DbError(DbErrorKind::Driver, message); }

    // "{kind}: {message}"
    std::string display() const;
    // DbError { kind: Driver, message: "..." }
    std::string debug() const;
    bool operator==(const DbError&) const = default;
};

template <class T>
using DbResult = zub_base::Result<T, DbError>;
using DbStatus = zub_base::Result<void, DbError>;

inline zub_base::Err<DbError> db_err(DbErrorKind kind, std::string_view message) { return zub_base::Err { DbError(kind, message) }; }

// The value accessors; each fails with kind Decode naming the rejected value.
DbResult<std::int64_t> as_int(const Value& value);
DbResult<double> as_real(const Value& value);
DbResult<std::string_view> as_text(const Value& value);
DbResult<const Bytes*> as_blob(const Value& value);

// One result row. Rows handed to callbacks live only for the callback.
class Row {
public:
    virtual ~Row() = default;
    virtual std::size_t len() const = 0;
    // A copy of the value at `index`; Null at or past `len`.
    virtual Value get(std::size_t index) const = 0;
    bool is_empty() const { return len() == 0; }
};

// The one implementation of Row: a list of values.
class ValueRow final : public Row {
public:
    ValueRow() = default;
    explicit ValueRow(std::vector<Value> values) : m_values(std::move(values)) {}
    std::size_t len() const override { return m_values.size(); }
    Value get(std::size_t index) const override { return index < m_values.size() ? m_values[index] : Value(); }
    // Borrowed access without a copy.
    const Value& at(std::size_t index) const;
    const std::vector<Value>& values() const { return m_values; }
    std::vector<Value>& values() { return m_values; }

private:
    std::vector<Value> m_values;
};

// An owned copy of a borrowed row.
ValueRow copy_row(const Row& row);

// One row of SQLite's foreign-key check.
struct ForeignKeyViolation {
    std::string table;
    std::optional<std::int64_t> rowid;
    std::string parent;
    std::int64_t fkid = 0;

    std::string display() const;
    bool operator==(const ForeignKeyViolation&) const = default;
};

// A text that must never reach a log: its debug form hides it, and its bytes
// are zeroed when it is replaced or dropped.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : m_text(std::move(text)) {}
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept : m_text(std::move(other.m_text)) { other.wipe(); }
    Secret& operator=(Secret&& other) noexcept;
    ~Secret() { wipe(); }

    const std::string& expose() const { return m_text; }
    static std::string_view debug() { return "Secret(\u2026)"; }

private:
    void wipe() noexcept;
    std::string m_text;
};

// A 128-bit identifier stored as 16 bytes in the standard byte order.
struct Uuid {
    std::array<std::uint8_t, 16> bytes {};
    bool operator==(const Uuid&) const = default;
};

// How a record field type becomes a Value and back.
template <class T, class = void>
struct ColumnValue;

namespace detail {
std::string expected(std::string_view type, const Value& found);
}

template <class T>
struct ColumnValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && (sizeof(T) == 8)>> {
    static Value to_sqlite_value(const T& v) { return Value::integer(static_cast<std::int64_t>(v)); }
    static DbResult<T> from_sqlite_value(Value v)
    {
        if (!v.is_int())
            return db_err(DbErrorKind::Decode, detail::expected("INTEGER", v));
        return static_cast<T>(v.int_unchecked());
    }
};

// Unsigned 8, 16 and 32-bit fields keep the low bits without a range check.
template <class T>
struct ColumnValue<T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> && (sizeof(T) < 8)>> {
    static Value to_sqlite_value(const T& v) { return Value::integer(static_cast<std::int64_t>(v)); }
    static DbResult<T> from_sqlite_value(Value v)
    {
        if (!v.is_int())
            return db_err(DbErrorKind::Decode, detail::expected("INTEGER", v));
        return static_cast<T>(static_cast<std::uint64_t>(v.int_unchecked()));
    }
};

template <>
struct ColumnValue<bool> {
    static Value to_sqlite_value(const bool& v) { return Value::integer(v ? 1 : 0); }
    static DbResult<bool> from_sqlite_value(Value v)
    {
        if (!v.is_int())
            return db_err(DbErrorKind::Decode, detail::expected("INTEGER", v));
        return v.int_unchecked() != 0;
    }
};

template <class T>
struct ColumnValue<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static Value to_sqlite_value(const T& v) { return Value::real(static_cast<double>(v)); }
    static DbResult<T> from_sqlite_value(Value v)
    {
        if (v.is_int())
            return static_cast<T>(v.int_unchecked());
        if (v.is_real())
            return static_cast<T>(v.real_unchecked());
        return db_err(DbErrorKind::Decode, detail::expected("REAL", v));
    }
};

template <>
struct ColumnValue<std::string> {
    static Value to_sqlite_value(const std::string& v) { return Value::text(v); }
    static DbResult<std::string> from_sqlite_value(Value v)
    {
        if (!v.is_text())
            return db_err(DbErrorKind::Decode, detail::expected("TEXT", v));
        return std::move(v).take_text();
    }
};

template <>
struct ColumnValue<Bytes> {
    static Value to_sqlite_value(const Bytes& v) { return Value::blob(v); }
    static DbResult<Bytes> from_sqlite_value(Value v)
    {
        if (!v.is_blob())
            return db_err(DbErrorKind::Decode, detail::expected("BLOB", v));
        return std::move(v).take_blob();
    }
};

template <>
struct ColumnValue<Uuid> {
    static Value to_sqlite_value(const Uuid& v) { return Value::blob(Bytes(v.bytes.begin(), v.bytes.end())); }
    static DbResult<Uuid> from_sqlite_value(Value v);
};

// Reads column `index` of a row into a field: a Null (also past the end of
// the row) leaves the field at its default, anything else is converted.
template <class T>
DbStatus read_field(const Row& row, std::size_t index, T& field)
{
    Value v = row.get(index);
    if (v.is_null())
        return {};
    auto converted = ColumnValue<T>::from_sqlite_value(std::move(v));
    if (converted.is_error())
        return zub_base::Err { converted.release_error() };
    field = converted.release_value();
    return {};
}

template <class T>
Value to_value(const T& field) { return ColumnValue<T>::to_sqlite_value(field); }

} // namespace zub_persistence
