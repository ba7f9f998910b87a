#include <zub_piece_webview/events.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_base/utf8.hpp>

#include "json.hpp"

namespace zub_piece_webview {

using detail::Json;
using OrderedJson = nlohmann::ordered_json;

zub_spec::Event renderer_event(std::string_view name, double code, std::string payload)
{
    return zub_spec::events::Custom { std::move(payload), name, code };
}

namespace {

double clamp_progress(double p)
{
    if (!(p >= 0))
        return 0; // below 0, and NaN
    return p > 1 ? 1 : p;
}

// A decimal number with surrounding white space removed; only finite ones.
std::optional<double> read_finite(std::string_view text)
{
    text = zub_base::ascii::trim(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string encode_page_state(const PageState& state)
{
    // printf rounds the exact binary value, ties to the even digit.
    char progress[16];
    std::snprintf(progress, sizeof progress, "%.2f", clamp_progress(state.progress));
    std::string out;
    out.reserve(8 + state.url.size() + state.title.size());
    out += state.loading ? '1' : '0';
    out += state.can_go_back ? '1' : '0';
    out += state.can_go_forward ? '1' : '0';
    out += state.trusted ? '1' : '0';
    out += SEPARATOR;
    out += progress;
    out += SEPARATOR;
    out += state.url;
    out += SEPARATOR;
    out += state.title;
    return out;
}

std::optional<PageState> decode_page_state(std::string_view text)
{
    if (text.find(SEPARATOR) != 4)
        return std::nullopt;
    std::string_view rest = text.substr(5);
    std::size_t second = rest.find(SEPARATOR);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto progress = read_finite(rest.substr(0, second));
    if (!progress)
        return std::nullopt;
    rest = rest.substr(second + 1);
    PageState state;
    std::size_t third = rest.find(SEPARATOR);
    if (third == std::string_view::npos) {
        state.url = std::string(rest);
    } else {
        state.url = std::string(rest.substr(0, third));
        state.title = std::string(rest.substr(third + 1));
    }
    state.loading = text[0] == '1';
    state.can_go_back = text[1] == '1';
    state.can_go_forward = text[2] == '1';
    state.trusted = text[3] == '1';
    state.progress = std::round(clamp_progress(*progress) * 100) / 100;
    return state;
}

std::string encode_scroll_state(const ScrollState& state)
{
    return fmt::format("{}\x1F{}\x1F{}\x1F{}", state.offset, state.content_height, state.viewport_height,
                       state.interacting ? '1' : '0');
}

std::optional<ScrollState> decode_scroll_state(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = text.find(SEPARATOR, start);
        parts.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    if (parts.size() < 4 || (parts[3] != "0" && parts[3] != "1"))
        return std::nullopt;
    auto offset = read_finite(parts[0]);
    auto content = read_finite(parts[1]);
    auto viewport = read_finite(parts[2]);
    if (!offset || !content || !viewport)
        return std::nullopt;
    return ScrollState { *offset, *content, *viewport, parts[3] == "1" };
}

std::string js_string_literal(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
            continue;
        }
        // U+2028 and U+2029 end a line in older JavaScript: E2 80 A8 / E2 80 A9.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            unsigned char last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xA8 || last == 0xA9) {
                out += last == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    out += '"';
    return out;
}

// ---- New-tab requests and navigation state

std::string NewTabRequest::to_json() const
{
    OrderedJson j;
    j["url"] = url;
    j["background"] = background;
    return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<NewTabRequest> NewTabRequest::parse(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return std::nullopt;
    if (value->is_array()) {
        if (value->size() != 2 || !(*value)[0].is_string() || !(*value)[1].is_boolean())
            return std::nullopt;
        return NewTabRequest { (*value)[0].get<std::string>(), (*value)[1].get<bool>() };
    }
    auto url = detail::string_field(*value, "url");
    auto background = detail::bool_field(*value, "background");
    if (!url || !background)
        return std::nullopt;
    return NewTabRequest { std::move(*url), *background };
}

std::string NavigationState::to_json() const
{
    OrderedJson j;
    j["can_go_back"] = can_go_back;
    j["can_go_forward"] = can_go_forward;
    j["loading"] = loading;
    j["title"] = title;
    j["url"] = url;
    return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

zub_base::Result<NavigationState, std::string> NavigationState::parse(std::string_view json)
{
    auto value = detail::parse_untrusted(json);
    if (!value)
        return zub_base::Err { std::string("invalid JSON, expected struct NavigationState") };
    if (!value->is_object())
        return zub_base::Err { std::string("invalid type: expected struct NavigationState") };
    NavigationState state;
    for (const char* key : { "url", "title" }) {
        if (!value->contains(key))
            return zub_base::Err { fmt::format("missing field `{}` of struct NavigationState", key) };
        auto text = detail::string_field(*value, key);
        if (!text)
            return zub_base::Err { fmt::format("invalid type of field `{}`, expected a string", key) };
        (std::string_view(key) == "url" ? state.url : state.title) = std::move(*text);
    }
    for (const char* key : { "can_go_back", "can_go_forward", "loading" }) {
        if (!value->contains(key))
            return zub_base::Err { fmt::format("missing field `{}` of struct NavigationState", key) };
        auto flag = detail::bool_field(*value, key);
        if (!flag)
            return zub_base::Err { fmt::format("invalid type of field `{}`, expected a boolean", key) };
        std::string_view k = key;
        (k == "can_go_back" ? state.can_go_back : k == "can_go_forward" ? state.can_go_forward : state.loading) = *flag;
    }
    return state;
}

// ---- Event builders

zub_spec::Event page_state_event(const PageState& state)
{
    return renderer_event(EVENT_STATE, CODE_STATE, encode_page_state(state));
}

zub_spec::Event new_tab_event(std::string_view url, bool background)
{
    return renderer_event(EVENT_NEW_TAB, CODE_NEW_TAB, NewTabRequest { std::string(url), background }.to_json());
}

zub_spec::Event blocked_event(const std::vector<content::BlockedLoad>& loads)
{
    return renderer_event(EVENT_BLOCKED, CODE_BLOCKED, content::to_json(loads));
}

zub_spec::Event script_message_event(std::uint64_t id, const content::ScriptMessage& message)
{
    return renderer_event(EVENT_MESSAGE, CODE_MESSAGE, content::to_json(content::MessageReport { id, message }));
}

zub_spec::Event content_rules_error_event(std::string_view list_identifier, std::string_view message)
{
    return renderer_event(EVENT_RULES, CODE_RULES,
                          content::to_json(content::ContentRulesError { std::string(list_identifier), std::string(message) }));
}

zub_spec::Event media_event(std::uint64_t id, const content::MediaRequest& request)
{
    return renderer_event(EVENT_MEDIA, CODE_MEDIA, content::to_json(content::MediaReport { id, request }));
}

} // namespace zub_piece_webview
