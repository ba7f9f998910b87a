#pragma once

// The JSON forms of the catalog's values, shared by the modules that embed
// them in larger documents. Key order is insertion order.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <zub_base/result.hpp>

#include <velto_adblock/catalog.hpp>

namespace velto_adblock::detail {

using json = nlohmann::ordered_json;

struct JsonFormError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

json source_to_json(const Source& s);
Source source_from_json(const json& j);
json level_to_json(const Level& level);
Level level_from_json(const json& j);
json sites_to_json(const SiteLevels& sites);
SiteLevels sites_from_json(const json& j);

// Parses `text` and reads it with `read`; any defect is the error text.
template <class T, class F>
zub_base::Result<T, std::string> parse_with(std::string_view text, F&& read)
{
    try {
        json j = json::parse(text);
        return read(j);
    } catch (const std::exception& e) {
        return zub_base::Err { std::string(e.what()) };
    }
}

std::string_view trim_unicode(std::string_view s);

} // namespace velto_adblock::detail
