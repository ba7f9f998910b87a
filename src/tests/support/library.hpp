#pragma once

// For tests of the library's queries: a fresh in-memory library on a thread
// of its own, and results unwrapped with the error reported as a failure.

#include <utility>

#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zubapp/store.hpp>

namespace library_support {

using zubapp::store::DbResult;
using zubapp::store::DbStatus;
using zubapp::store::ModelContainer;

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
