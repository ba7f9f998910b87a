#pragma once

// The follow-up every library write action shares: a main-thread task awaits
// the job's result, hands it to `handle`, then moves the library version,
// whether the job succeeded or failed.

#include <utility>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zubapp/library.hpp>
#include <zubapp/store.hpp>

namespace zubapp::library::detail {

template <class T, class Handle>
zub_async::Task<void> follow_up(zub_persistence::WorkerRequest<T> request, Handle handle)
{
    auto result = co_await request;
    handle(result);
    changed();
}

template <class T, class Handle>
void write_then(store::Job<T> job, Handle handle)
{
    zub_core::present::task(follow_up<T>(store::write<T>(std::move(job)), std::move(handle)));
}

} // namespace zubapp::library::detail
