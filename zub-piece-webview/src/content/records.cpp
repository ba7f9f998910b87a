#include <zub_piece_webview/content.hpp>

#include "../lib/json.hpp"

namespace zub_piece_webview::content {

using detail::Json;
using OrderedJson = nlohmann::ordered_json;

namespace {

std::string compact(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

OrderedJson blocked_json(const BlockedLoad& load)
{
    OrderedJson j;
    j["url"] = load.url;
    j["page_url"] = load.page_url;
    j["kind"] = std::string(resource_kind_name(load.kind));
    return j;
}

std::optional<BlockedLoad> blocked_from(const Json& j)
{
    auto url = detail::string_field(j, "url");
    auto page = detail::string_field(j, "page_url");
    auto kind_name = detail::string_field(j, "kind");
    if (!url || !page || !kind_name)
        return std::nullopt;
    auto kind = resource_kind_from_name(*kind_name);
    if (!kind)
        return std::nullopt;
    return BlockedLoad { std::move(*url), std::move(*page), *kind };
}

} // namespace

std::string to_json(const BlockedLoad& load) { return compact(blocked_json(load)); }

std::string to_json(const std::vector<BlockedLoad>& loads)
{
    OrderedJson j = OrderedJson::array();
    for (const auto& load : loads)
        j.push_back(blocked_json(load));
    return compact(j);
}

std::string to_json(const MessageReport& report)
{
    OrderedJson j;
    j["id"] = report.id;
    j["name"] = report.message.name;
    j["payload"] = report.message.payload;
    j["origin"] = report.message.origin;
    j["main_frame"] = report.message.main_frame;
    return compact(j);
}

std::string to_json(const ContentRulesError& error)
{
    OrderedJson j;
    j["id"] = error.id;
    j["message"] = error.message;
    return compact(j);
}

std::string to_json(const MediaReport& report)
{
    OrderedJson j;
    j["id"] = report.id;
    j["origin"] = report.request.origin;
    j["camera"] = report.request.camera;
    j["microphone"] = report.request.microphone;
    return compact(j);
}

std::optional<BlockedLoad> read_blocked_load(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return std::nullopt;
    return blocked_from(*value);
}

std::optional<std::vector<BlockedLoad>> read_blocked_loads(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<BlockedLoad> loads;
    loads.reserve(value->size());
    for (const auto& entry : *value) {
        auto load = blocked_from(entry);
        if (!load)
            return std::nullopt;
        loads.push_back(std::move(*load));
    }
    return loads;
}

std::optional<MessageReport> read_message_report(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return std::nullopt;
    auto id = detail::u64_field(*value, "id");
    auto name = detail::string_field(*value, "name");
    auto payload = detail::string_field(*value, "payload");
    auto origin = detail::string_field(*value, "origin");
    auto main_frame = detail::bool_field(*value, "main_frame");
    if (!id || !name || !payload || !origin || !main_frame)
        return std::nullopt;
    return MessageReport { *id, ScriptMessage { std::move(*name), std::move(*payload), std::move(*origin), *main_frame } };
}

std::optional<ContentRulesError> read_content_rules_error(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return std::nullopt;
    auto id = detail::string_field(*value, "id");
    auto message = detail::string_field(*value, "message");
    if (!id || !message)
        return std::nullopt;
    return ContentRulesError { std::move(*id), std::move(*message) };
}

std::optional<MediaReport> read_media_report(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return std::nullopt;
    auto id = detail::u64_field(*value, "id");
    auto origin = detail::string_field(*value, "origin");
    auto camera = detail::bool_field(*value, "camera");
    auto microphone = detail::bool_field(*value, "microphone");
    if (!id || !origin || !camera || !microphone)
        return std::nullopt;
    return MediaReport { *id, MediaRequest { std::move(*origin), *camera, *microphone } };
}

} // namespace zub_piece_webview::content
