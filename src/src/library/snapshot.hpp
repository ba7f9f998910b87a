#pragma once

// The library's snapshot pattern, shared by every loader of a library view:
// a read on the library worker keyed by a tracked key (the library version,
// and whatever else the view filters by), a superseded read never applied,
// a failed read logged with the previous list kept, and nothing applied once
// the owning scope is gone.

#include <optional>
#include <utility>

#include <fmt/core.h>

#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/resource.hpp>
#include <zubapp/store.hpp>

namespace zubapp::library::detail {

inline constexpr std::string_view LIBRARY_TARGET = "zubapp::library";

// One read's answer; a failure is logged and answers nothing.
template <class T>
zub_async::Task<std::optional<T>> read_logged(store::Job<T> job)
{
    auto request = store::read<T>(std::move(job));
    auto result = co_await request;
    if (result.is_error()) {
        zub_base::log::write(zub_base::log::Level::Warn, LIBRARY_TARGET, fmt::format("library read failed: {}", result.error().display()));
        co_return std::nullopt;
    }
    co_return std::move(result).value();
}

// `key` is tracked; `job(key)` makes the read job, submitted when the key
// changes; `apply(answer)` runs untracked with each latest successful answer.
template <class T, class KeyFn, class JobFn, class ApplyFn>
void snapshot(KeyFn key, JobFn job, ApplyFn apply)
{
    using Read = std::optional<T>;
    auto resource = zub_reactive::Resource<Read>::create(std::move(key), [job = std::move(job)](auto k) { return read_logged<T>(job(k)); });
    zub_reactive::Effect::create([load = resource.load, apply = std::move(apply)]() mutable {
        load.with([&](const zub_reactive::Load<Read>& state) {
            if (const Read* read = state.value(); read && *read)
                zub_reactive::untrack([&] { apply(**read); });
        });
    });
}

// The plain form: the answer replaces the target's value while the target lives.
template <class T, class KeyFn, class JobFn>
void snapshot_into(zub_reactive::Signal<T> target, KeyFn key, JobFn job)
{
    snapshot<T>(std::move(key), std::move(job), [target](const T& value) {
        if (target.is_live())
            target.set(value);
    });
}

} // namespace zubapp::library::detail
