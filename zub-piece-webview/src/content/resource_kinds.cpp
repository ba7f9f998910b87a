#include <zub_piece_webview/resource_kind.hpp>

#include <initializer_list>

#include <zub_base/ascii.hpp>
#include <zub_piece_webview/resources.hpp>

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

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "http://p{digits}.zub-resource.invalid/"
bool is_provider_http_address(std::string_view url)
{
    constexpr std::string_view HTTP = "http://";
    if (!url.starts_with(HTTP))
        return false;
    std::string_view rest = url.substr(HTTP.size());
    if (!rest.starts_with(resources::PROVIDER_HOST_PREFIX))
        return false;
    rest.remove_prefix(resources::PROVIDER_HOST_PREFIX.size());
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits]))
        ++digits;
    if (digits == 0)
        return false;
    rest.remove_prefix(digits);
    return rest.starts_with(resources::PROVIDER_HOST_SUFFIX) && rest.size() > resources::PROVIDER_HOST_SUFFIX.size()
        && rest[resources::PROVIDER_HOST_SUFFIX.size()] == '/';
}

} // namespace

bool is_resource_address(std::string_view url)
{
    if (url.starts_with("zub-resource:"))
        return true;
    constexpr std::string_view HTTPS = "https://";
    if (url.starts_with(HTTPS)) {
        std::string_view rest = url.substr(HTTPS.size());
        if (rest.starts_with(resources::RESOURCE_HOST) && rest.size() > resources::RESOURCE_HOST.size()
            && rest[resources::RESOURCE_HOST.size()] == '/')
            return true;
    }
    return is_provider_http_address(url);
}

} // namespace zub_piece_webview::content
