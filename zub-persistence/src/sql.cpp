#include <zub_persistence/sql.hpp>

#include <cmath>

#include <fmt/format.h>

#include <zub_persistence/store_seam.hpp>

namespace zub_persistence {

std::string ident(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<std::string> quoted_name(std::string_view text)
{
    if (text.empty() || text[0] != '"')
        return std::nullopt;
    std::string name;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            name += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '"') {
            name += '"';
            ++i;
            continue;
        }
        return name;
    }
    return std::nullopt;
}

std::string table_sql(const std::optional<std::string>& schema, std::string_view table)
{
    if (!schema)
        return ident(table);
    return ident(*schema) + "." + ident(table);
}

std::string pragma_sql(const std::optional<std::string>& schema, std::string_view pragma, std::string_view argument)
{
    if (!schema)
        return fmt::format("PRAGMA {}({})", pragma, ident(argument));
    return fmt::format("PRAGMA {}.{}({})", ident(*schema), pragma, ident(argument));
}

namespace {
template <class List>
std::string join_idents(const List& names)
{
    std::string out;
    bool first = true;
    for (const auto& n : names) {
        if (!first)
            out += ", ";
        first = false;
        out += ident(n);
    }
    return out;
}
} // namespace

std::string placeholders(std::size_t n)
{
    std::string p;
    p.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            p += ", ";
        p += '?';
    }
    return p;
}

std::string column_list(const std::vector<std::string>& names) { return join_idents(names); }
std::string column_list(const std::vector<std::string_view>& names) { return join_idents(names); }

DbResult<std::string> sql_literal(const Value& value)
{
    switch (value.tag()) {
    case Value::Tag::Null:
        return std::string("NULL");
    case Value::Tag::Int:
        return std::to_string(value.int_unchecked());
    case Value::Tag::Real: {
        double d = value.real_unchecked();
        if (!std::isfinite(d)) {
            const char* word = std::isnan(d) ? "NaN" : (d < 0 ? "-inf" : "inf");
            return db_err(DbErrorKind::Schema, fmt::format("{} has no SQL literal to use as a column default", word));
        }
        return shortest_real(d);
    }
    case Value::Tag::Text: {
        const auto& t = value.text_unchecked();
        std::string out;
        out.reserve(t.size() + 2);
        out += '\'';
        for (char c : t) {
            if (c == '\'')
                out += '\'';
            out += c;
        }
        out += '\'';
        return out;
    }
    case Value::Tag::Blob: {
        const auto& b = value.blob_unchecked();
        static constexpr char hex[] = "0123456789abcdef";
        std::string out;
        out.reserve(b.size() * 2 + 3);
        out += "X'";
        for (auto byte : b) {
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
        out += '\'';
        return out;
    }
    }
    return std::string("NULL");
}

Value key_param(std::uint64_t handle)
{
    auto key = key_of_handle(handle);
    if (!key)
        return Value();
    if (auto* i = std::get_if<std::uint64_t>(&*key))
        return Value::integer(static_cast<std::int64_t>(*i));
    if (auto* w = std::get_if<Key128>(&*key)) {
        Bytes bytes(16);
        for (int i = 0; i < 16; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w->value >> (8 * (15 - i)));
        return Value::blob(std::move(bytes));
    }
    if (auto* t = std::get_if<std::string>(&*key))
        return Value::text(*t);
    return Value();
}

std::optional<std::uint64_t> value_to_handle(const Value& value)
{
    if (value.is_int()) {
        if (value.int_unchecked() < 0)
            return std::nullopt;
        return key_handle(RowKey(static_cast<std::uint64_t>(value.int_unchecked())));
    }
    if (value.is_text())
        return key_handle(RowKey(value.text_unchecked()));
    if (value.is_blob() && value.blob_unchecked().size() == 16) {
        Uint128 v = 0;
        for (auto byte : value.blob_unchecked())
            v = (v << 8) | byte;
        return key_handle(RowKey(Key128 { v }));
    }
    return std::nullopt;
}

} // namespace zub_persistence
