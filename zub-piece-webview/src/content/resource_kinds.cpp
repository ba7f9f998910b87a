#include <zub_piece_webview/content.hpp>

#include <initializer_list>

#include <zub_base/ascii.hpp>

namespace zub_piece_webview::content {

namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (value == n)
            return true;
    return false;
}

} // namespace

ResourceKind kind_from_extension(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path = url;
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        auto slash = url.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
    }
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == path.size())
        return ResourceKind::Unknown;
    std::string ext = zub_base::ascii::lower(path.substr(dot + 1));
    if (one_of(ext, { "js", "mjs", "cjs" }))
        return ResourceKind::Script;
    if (ext == "css")
        return ResourceKind::Stylesheet;
    if (one_of(ext, { "png", "jpg", "jpeg", "gif", "webp", "avif", "svg", "ico", "bmp" }))
        return ResourceKind::Image;
    if (one_of(ext, { "woff", "woff2", "ttf", "otf", "eot" }))
        return ResourceKind::Font;
    if (one_of(ext, { "mp4", "webm", "mp3", "m4a", "m4v", "ogg", "oga", "wav", "m3u8", "mpd" }))
        return ResourceKind::Media;
    if (one_of(ext, { "html", "htm" }))
        return ResourceKind::Subdocument;
    if (one_of(ext, { "json", "xml" }))
        return ResourceKind::Xhr;
    return ResourceKind::Unknown;
}

ResourceKind infer_kind(std::string_view url, std::optional<std::string_view> accept, bool document)
{
    if (document)
        return ResourceKind::Document;
    std::string lowered = zub_base::ascii::lower(accept.value_or(std::string_view()));
    std::string_view first = lowered;
    first = zub_base::ascii::trim(first.substr(0, first.find(',')));
    if (first.starts_with("text/html") || first.starts_with("application/xhtml"))
        return ResourceKind::Subdocument;
    if (first.starts_with("text/css"))
        return ResourceKind::Stylesheet;
    if (first.starts_with("image/"))
        return ResourceKind::Image;
    if (first.starts_with("video/") || first.starts_with("audio/"))
        return ResourceKind::Media;
    if (first.starts_with("font/") || first.starts_with("application/font"))
        return ResourceKind::Font;
    if (first == "text/event-stream")
        return ResourceKind::Xhr;
    ResourceKind kind = kind_from_extension(url);
    if (kind == ResourceKind::Unknown && first.starts_with("application/json"))
        return ResourceKind::Xhr;
    return kind;
}

} // namespace zub_piece_webview::content
