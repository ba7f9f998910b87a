#pragma once

// For tests of the library's queries: a fresh in-memory library on a thread
// of its own, results unwrapped with the error reported as a failure, and
// statements run on a library file from outside.

#include <sqlite3.h>

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zubapp/store.hpp>

namespace library_support {

using zubapp::store::DbResult;
using zubapp::store::DbStatus;
using zubapp::store::ModelContainer;

// Runs one statement on the file through SQLite alone, as a shell (another
// program) would: no zub_fold, no engine.
inline void shell(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

template <class F>
void with_library(F&& body)
{
    zub_base::testing::on_fresh_thread([&] {
        auto opened = zubapp::store::open(zubapp::store::Sqlite::in_memory());
        ASSERT_TRUE(opened.is_ok()) << opened.error().display();
        ModelContainer c = std::move(opened).value();
        body(c);
    });
}

template <class T>
T ok(DbResult<T> r)
{
    if (r.is_error())
        ADD_FAILURE() << r.error().display();
    return std::move(r).value();
}

inline void ok(DbStatus r)
{
    if (r.is_error())
        ADD_FAILURE() << r.error().display();
}

} // namespace library_support
