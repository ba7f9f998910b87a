#include <zub_core/nav/route.hpp>

#include <zub_base/utf8.hpp>

#include "nav/state.hpp"
#include <zub_base/parse.hpp>

namespace zub_core::nav {

namespace {


// Splits at every `sep`, keeping the non-empty pieces.
std::vector<std::string_view> pieces(std::string_view text, char sep)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

ParsedRoute parse_route(std::string_view route)
{
    std::string_view path = route;
    std::string_view query;
    if (std::size_t q = route.find('?'); q != std::string_view::npos) {
        path = route.substr(0, q);
        query = route.substr(q + 1);
    }
    ParsedRoute out;
    for (std::string_view segment : pieces(path, '/'))
        out.segments.push_back(percent_decode(segment));
    for (std::string_view piece : pieces(query, '&')) {
        std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
            out.params.emplace_back(percent_decode(piece), std::string {});
        else
            out.params.emplace_back(percent_decode(piece.substr(0, eq)), percent_decode(piece.substr(eq + 1)));
    }
    return out;
}

std::string encode_route(const std::vector<std::string>& segments, const RoutePairs& params)
{
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += percent_encode(segments[i]);
    }
    if (!params.empty()) {
        out += '?';
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0)
                out += '&';
            out += percent_encode(params[i].first);
            out += '=';
            out += percent_encode(params[i].second);
        }
    }
    return out;
}

std::string percent_encode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '%': out += "%25"; break;
        case '&': out += "%26"; break;
        case '/': out += "%2F"; break;
        case '=': out += "%3D"; break;
        case '?': out += "%3F"; break;
        default: out += c;
        }
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = zub_base::parse::hex_digit(text[i + 1]);
            auto low = zub_base::parse::hex_digit(text[i + 2]);
            if (high && low) {
                bytes += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return zub_base::utf8::make_valid(bytes);
}

std::shared_ptr<const RoutePairs> route_params() { return state().params; }

std::optional<std::string> route_param(std::string_view key)
{
    std::shared_ptr<const RoutePairs> params = route_params();
    for (const RoutePair& pair : *params) {
        if (pair.first == key)
            return pair.second;
    }
    return std::nullopt;
}

} // namespace zub_core::nav
