#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_persistence/sqlite.hpp>

namespace test_support {

using namespace zub_persistence;

inline std::vector<std::vector<Value>> rows_of(SqliteConnection& conn, std::string_view sql, std::vector<Value> params = {})
{
    std::vector<std::vector<Value>> out;
    auto r = conn.query(sql, params, [&](const Row& row) {
        std::vector<Value> values;
        for (std::size_t i = 0; i < row.len(); ++i)
            values.push_back(row.get(i));
        out.push_back(values);
    });
    EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
    return out;
}

inline Value scalar(SqliteConnection& conn, std::string_view sql, std::vector<Value> params = {})
{
    auto rows = rows_of(conn, sql, std::move(params));
    return rows.empty() || rows[0].empty() ? Value() : rows[0][0];
}

inline void exec_ok(SqliteConnection& conn, std::string_view sql)
{
    auto r = conn.execute_batch(sql);
    ASSERT_TRUE(r.is_ok()) << r.error().display();
}

// A second database file with a cues table holding one row (id 5, "five").
inline void write_other_cues(const std::string& path)
{
    auto other = Sqlite::file(path).open().value();
    exec_ok(*other,
            "CREATE TABLE cues (id INTEGER PRIMARY KEY, path TEXT NOT NULL, title TEXT NOT NULL, place INTEGER NOT "
            "NULL, queued_at INTEGER NOT NULL);"
            "INSERT INTO cues VALUES (5, 'u', 'five', 0, 0);");
}

using zub_base::testing::TempDir;

// The path of a file in the folder, as the driver takes it.
inline std::string file_in(const TempDir& dir, std::string_view name) { return (dir.path() / name).string(); }

} // namespace test_support
