#include <velto_adblock/records.hpp>

#include <array>

#include "text.hpp"

namespace velto_adblock {

std::string Error::text() const
{
    switch (m_kind) {
    case Kind::NoCacheDir:
        return "no cache directory is available";
    case Kind::CacheFile:
        return "cache file error: " + m_message;
    case Kind::Compiler:
        return "filter compiler error: " + m_message;
    case Kind::JobNotRun:
        return "the background job did not run";
    }
    return "the background job did not run";
}

std::string_view engine_type(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::Document: return "document";
    case ResourceKind::Subdocument: return "subdocument";
    case ResourceKind::Script: return "script";
    case ResourceKind::Stylesheet: return "stylesheet";
    case ResourceKind::Image: return "image";
    case ResourceKind::Font: return "font";
    case ResourceKind::Media: return "media";
    case ResourceKind::Xhr:
    case ResourceKind::Fetch: return "xmlhttprequest";
    case ResourceKind::WebSocket: return "websocket";
    case ResourceKind::Ping: return "ping";
    case ResourceKind::Object: return "object";
    case ResourceKind::Other:
    case ResourceKind::Unknown: return "other";
    }
    return "other";
}

ResourceKind kind_from_url(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        auto slash = url.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
    } else {
        path = url;
    }
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == path.size())
        return ResourceKind::Other;
    std::string ext = detail::ascii_lower(path.substr(dot + 1));
    auto any = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view n : names)
            if (ext == n)
                return true;
        return false;
    };
    if (any({ "js", "mjs", "cjs" }))
        return ResourceKind::Script;
    if (ext == "css")
        return ResourceKind::Stylesheet;
    if (any({ "png", "jpg", "jpeg", "gif", "svg", "ico", "bmp", "webp", "avif" }))
        return ResourceKind::Image;
    if (any({ "ttf", "otf", "eot", "woff", "woff2" }))
        return ResourceKind::Font;
    if (any({ "mp4", "mp3", "m4a", "m4v", "ogg", "oga", "wav", "mpd", "webm", "m3u8" }))
        return ResourceKind::Media;
    if (any({ "htm", "html" }))
        return ResourceKind::Subdocument;
    if (any({ "json", "xml" }))
        return ResourceKind::Xhr;
    return ResourceKind::Other;
}

std::string_view url_host(std::string_view url)
{
    std::string_view rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        rest.remove_prefix(1);
        return rest.substr(0, rest.find(']'));
    }
    return rest.substr(0, rest.find(':'));
}

ResourceKind RequestInfo::resolved_kind() const
{
    if (kind)
        return *kind;
    if (main_frame)
        return ResourceKind::Document;
    return kind_from_url(url);
}

std::string_view RequestInfo::page_host() const
{
    if (!main_frame && !page_url.empty())
        return url_host(page_url);
    return url_host(url);
}

std::optional<ResourceKind> blocker_kind(ResourceKind kind)
{
    if (kind == ResourceKind::Unknown)
        return std::nullopt;
    return kind;
}

} // namespace velto_adblock
