#pragma once

// The record type the store and undo tests share.

#include <cstdint>
#include <string>

#include <zub_model/record.hpp>

namespace zub_model::testing {

struct Visit {
    std::uint64_t id = 0;
    std::string title;
    std::int64_t visits = 0;

    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(field("title", &Visit::title), field("last_visit", &Visit::visits));
};

} // namespace zub_model::testing
