#pragma once

// Whole-body collection with an optional size limit, shared by the client's
// futures and the process-wide fetch entry points.

#include <cstddef>
#include <optional>

#include <zub_part_http/body.hpp>
#include <zub_part_http/client.hpp>

namespace zub_part_http {

struct CollectLimit {
    std::optional<std::size_t> bytes; // none: unlimited
    bool head_request = false;        // a HEAD answer declares a length it never sends
};

void collect(Head head, Body body, CollectLimit limit, zub_base::UniqueFunction<void(ResponseResult)> deliver);

// Starts `request` on `client` and collects its body within `limit`; `deliver`
// runs once unless the returned cancel function runs first.
std::shared_ptr<Flight> start_collecting(const ClientInner& client, Request request, std::optional<std::size_t> limit,
                                         zub_base::UniqueFunction<void(ResponseResult)> deliver);

} // namespace zub_part_http
