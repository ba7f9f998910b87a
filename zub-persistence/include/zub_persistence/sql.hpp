#pragma once

// Builders for SQL text. Names always go through `ident`; values are bound as
// parameters, and only column defaults in DDL are written as literals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_persistence/value.hpp>

namespace zub_persistence {

// The name as a quoted identifier, with inner double quotes doubled.
std::string ident(std::string_view name);

// The name of a quoted identifier at the start of `text`, or nothing.
std::optional<std::string> quoted_name(std::string_view text);

// "table" or "schema"."table".
std::string table_sql(const std::optional<std::string>& schema, std::string_view table);

// PRAGMA {pragma}({argument}), optionally schema-qualified; `pragma` is a fixed word.
std::string pragma_sql(const std::optional<std::string>& schema, std::string_view pragma, std::string_view argument);

// n placeholders "?" joined by a comma and a blank.
std::string placeholders(std::size_t n);

std::string column_list(const std::vector<std::string>& names);
std::string column_list(const std::vector<std::string_view>& names);

// A value as an SQL literal for a column default; a non-finite real fails with Schema.
DbResult<std::string> sql_literal(const Value& value);

// A row key handle as a statement parameter (Null for a handle that names no usable key).
Value key_param(std::uint64_t handle);

// The inverse of key_param: the key handle a value stands for, if any.
std::optional<std::uint64_t> value_to_handle(const Value& value);

} // namespace zub_persistence
