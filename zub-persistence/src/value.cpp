#include <zub_persistence/value.hpp>

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include <zub_base/quote.hpp>

namespace zub_persistence {

std::string shortest_real(double value)
{
    // Shortest round-trip digits in scientific form, then laid out by hand.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, end);
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(exponent);
        return out;
    }
    if (magnitude == 0.0)
        return out + "0.0";
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
    }
    return out;
}

std::string quoted_debug(std::string_view text)
{
    return zub_base::quoted_debug(text);
}

std::string debug_string(const Value& value)
{
    switch (value.tag()) {
    case Value::Tag::Null:
        return "Null";
    case Value::Tag::Int:
        return fmt::format("Int({})", value.int_unchecked());
    case Value::Tag::Real: {
        double d = value.real_unchecked();
        std::string text = std::isnan(d) ? "NaN" : std::isinf(d) ? (d < 0 ? "-inf" : "inf") : shortest_real(d);
        return "Real(" + text + ")";
    }
    case Value::Tag::Text:
        return "Text(" + quoted_debug(value.text_unchecked()) + ")";
    case Value::Tag::Blob: {
        std::string out = "Blob([";
        bool first = true;
        for (auto b : value.blob_unchecked()) {
            if (!first)
                out += ", ";
            first = false;
            out += std::to_string(b);
        }
        return out + "])";
    }
    }
    return "Null";
}

std::string_view kind_name(DbErrorKind kind)
{
    switch (kind) {
    case DbErrorKind::Closed: return "Closed";
    case DbErrorKind::Busy: return "Busy";
    case DbErrorKind::Cancelled: return "Cancelled";
    case DbErrorKind::Panicked: return "Panicked";
    case DbErrorKind::CommittedRefreshFailed: return "CommittedRefreshFailed";
    case DbErrorKind::Driver: return "Driver";
    case DbErrorKind::Schema: return "Schema";
    case DbErrorKind::BadKey: return "BadKey";
    case DbErrorKind::Decode: return "Decode";
    case DbErrorKind::Unsupported: return "Unsupported";
    case DbErrorKind::Deny: return "Deny";
    }
    return "Driver";
}

std::string DbError::display() const { return fmt::format("{}: {}", kind_name(kind), message); }

std::string DbError::debug() const { return fmt::format("DbError {{ kind: {}, message: {} }}", kind_name(kind), quoted_debug(message)); }

namespace detail {
std::string expected(std::string_view type, const Value& found) { return fmt::format("expected {}, found {}", type, debug_string(found)); }
}

DbResult<std::int64_t> as_int(const Value& value)
{
    if (!value.is_int())
        return db_err(DbErrorKind::Decode, detail::expected("INTEGER", value));
    return value.int_unchecked();
}

DbResult<double> as_real(const Value& value)
{
    if (value.is_real())
        return value.real_unchecked();
    if (value.is_int())
        return static_cast<double>(value.int_unchecked());
    return db_err(DbErrorKind::Decode, detail::expected("REAL", value));
}

DbResult<std::string_view> as_text(const Value& value)
{
    if (!value.is_text())
        return db_err(DbErrorKind::Decode, detail::expected("TEXT", value));
    return std::string_view(value.text_unchecked());
}

DbResult<const Bytes*> as_blob(const Value& value)
{
    if (!value.is_blob())
        return db_err(DbErrorKind::Decode, detail::expected("BLOB", value));
    return &value.blob_unchecked();
}

const Value& ValueRow::at(std::size_t index) const
{
    static const Value null;
    return index < m_values.size() ? m_values[index] : null;
}

ValueRow copy_row(const Row& row)
{
    if (auto* values = dynamic_cast<const ValueRow*>(&row))
        return *values;
    std::vector<Value> out;
    out.reserve(row.len());
    for (std::size_t i = 0; i < row.len(); ++i)
        out.push_back(row.get(i));
    return ValueRow(std::move(out));
}

std::string ForeignKeyViolation::display() const
{
    if (rowid)
        return fmt::format("foreign key: {} row {} references missing {}", table, *rowid, parent);
    return fmt::format("foreign key: {} row references missing {}", table, parent);
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_text = std::move(other.m_text);
        other.wipe();
    }
    return *this;
}

void Secret::wipe() noexcept
{
    // Through a volatile pointer so the zeroing is not optimised away.
    volatile char* p = m_text.data();
    for (std::size_t i = 0; i < m_text.capacity(); ++i)
        p[i] = 0;
    m_text.clear();
}

DbResult<Uuid> ColumnValue<Uuid>::from_sqlite_value(Value v)
{
    if (!v.is_blob())
        return db_err(DbErrorKind::Decode, detail::expected("BLOB", v));
    const auto& bytes = v.blob_unchecked();
    if (bytes.size() != 16)
        return db_err(DbErrorKind::Decode, fmt::format("uuid: invalid length: expected 16 bytes, found {}", bytes.size()));
    Uuid u;
    std::memcpy(u.bytes.data(), bytes.data(), 16);
    return u;
}

} // namespace zub_persistence
