#pragma once

// The reply to one request, written as one compact JSON line with its
// members in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_script_protocol/ids.hpp>
#include <zub_script_protocol/json_value.hpp>
#include <zub_script_protocol/memory.hpp>

namespace zub_script_protocol {

// Whether a failed step may be tried again before its deadline.
enum class Retry : bool { No, Yes };

struct Reply {
    std::vector<ids::IdEvidence> id_evidence; // written when not empty
    bool ok = true;
    std::optional<std::string> error;
    bool retryable = false;
    std::optional<std::string> png_base64;
    bool screenshot_unsupported = false;
    std::optional<std::uint32_t> capture_revision;
    std::optional<bool> fast_animations;
    std::optional<JsonValue> data;
    std::optional<memory::MemorySample> memory_sample;
    bool main_thread_stalled = false; // written only when true
    // Asks step execution to retry after 16 ms instead of 100 ms; never written.
    bool fast_retry = false;

    static Reply success() { return {}; }
    static Reply with_data(JsonValue data)
    {
        Reply r;
        r.data = std::move(data);
        return r;
    }
    static Reply fail(std::string message, Retry retry)
    {
        Reply r;
        r.ok = false;
        r.error = std::move(message);
        r.retryable = retry == Retry::Yes;
        return r;
    }

    friend bool operator==(const Reply&, const Reply&) = default;
};

// The compact line without its line feed; an error when a text in the reply
// is not valid UTF-8.
zub_base::Result<std::string, std::string> write_reply(const Reply& reply);

// What goes out when a reply cannot be written.
inline constexpr std::string_view UNWRITABLE_REPLY = R"({"ok":false})";

} // namespace zub_script_protocol
