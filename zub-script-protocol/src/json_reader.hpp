#pragma once

// The one strict JSON reader of the protocol: a member given twice in any
// object is an error, and nothing but white space may follow the value.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <zub_base/result.hpp>

namespace zub_script_protocol::detail {

zub_base::Result<nlohmann::json, std::string> parse_strict(std::string_view text);

} // namespace zub_script_protocol::detail
