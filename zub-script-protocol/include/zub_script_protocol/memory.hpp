#pragma once

// Memory sizes as clients write limits, and the sample the server reports.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zub_script_protocol::memory {

// A byte count; in JSON a non-negative integer or a text such as "500MB".
struct MemorySize {
    std::uint64_t bytes = 0;
    friend bool operator==(const MemorySize&, const MemorySize&) = default;
};

// "500MB", "1.5 KiB", " 2 gb ": decimal (k, m, g, t) and binary (kib …)
// units; a fraction must come out as whole bytes within 64 bits.
std::optional<std::uint64_t> parse(std::string_view text);

inline constexpr std::string_view METRIC = "physical_footprint";

// One reading: none when the figure cannot be read.
struct MemorySample {
    std::optional<std::uint64_t> bytes;
    friend bool operator==(const MemorySample&, const MemorySample&) = default;
};

} // namespace zub_script_protocol::memory
