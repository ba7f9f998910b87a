#include <zubapp/chrome.hpp>

#include <limits>

#include <nlohmann/json.hpp>

#include "chrome/find_script.hpp"

namespace zubapp::scripts {

namespace {

std::string command(std::string_view call) { return std::string(finder_script()) + std::string(call); }

std::uint32_t member(const nlohmann::json& answer, const char* name)
{
    auto it = answer.find(name);
    if (it == answer.end())
        return 0;
    if (it->is_number_unsigned())
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(std::min<std::int64_t>(it->get<std::int64_t>(), std::numeric_limits<std::uint32_t>::max()));
    return 0;
}

} // namespace

std::string find(std::string_view text)
{
    std::string literal;
    try {
        literal = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // The empty search clears the marks.
        literal = "\"\"";
    }
    return command(".search(" + literal + ")");
}

std::string find_next() { return command(".next()"); }
std::string find_previous() { return command(".previous()"); }
std::string find_clear() { return command(".clear()"); }

std::pair<std::uint32_t, std::uint32_t> parse_matches(std::string_view json)
{
    auto answer = nlohmann::json::parse(json, nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        return { 0, 0 };
    return { member(answer, "current"), member(answer, "total") };
}

} // namespace zubapp::scripts
