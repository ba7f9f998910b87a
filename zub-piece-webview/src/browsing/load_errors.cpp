#include <zub_piece_webview/load_errors.hpp>

#include <array>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_piece_webview/resources.hpp>
#include <zub_url/url.hpp>

namespace zub_piece_webview::browsing {

namespace {
constexpr std::array<std::string_view, 8> JSON_NAMES
    = { "offline", "host-not-found", "timeout", "connection", "certificate", "secure", "unsupported", "other" };
constexpr std::array<std::string_view, 8> TEXT_NAMES
    = { "Offline", "HostNotFound", "Timeout", "Connection", "Certificate", "Secure", "Unsupported", "Other" };
} // namespace

std::string_view json_name(LoadErrorKind kind) { return JSON_NAMES[static_cast<std::size_t>(kind)]; }
std::string_view text_name(LoadErrorKind kind) { return TEXT_NAMES[static_cast<std::size_t>(kind)]; }

std::optional<LoadErrorKind> load_error_kind_from_json(std::string_view name)
{
    for (std::size_t i = 0; i < JSON_NAMES.size(); ++i)
        if (JSON_NAMES[i] == name)
            return static_cast<LoadErrorKind>(i);
    return std::nullopt;
}

std::string LoadError::host() const
{
    auto parsed = zub_url::Url::parse(url);
    return parsed ? std::string(parsed->hostname()) : std::string();
}

std::optional<std::string> UserAgent::custom_text() const
{
    const auto* custom = std::get_if<Custom>(&value);
    if (!custom)
        return std::nullopt;
    std::string_view trimmed = zub_base::ascii::trim(custom->text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

bool engine_scheme(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return true;
    std::string scheme = zub_base::ascii::lower(url.substr(0, colon));
    for (std::string_view s : { "http", "https", "about", "blob", "data", "file", "javascript", "chrome", "zub-tab",
                                "view-source", "zub-resource" })
        if (scheme == s)
            return true;
    return false;
}

bool page_may_open(std::optional<std::string_view> opener, std::string_view url)
{
    if (url.empty() || zub_base::ascii::lower(url) == "about:blank")
        return true;
    auto target = zub_url::Url::parse(url);
    if (!target)
        return false;
    std::string_view scheme = target->scheme();
    if (scheme == "http" || scheme == "https")
        return true;
    if (scheme != "file" && scheme != resources::SCHEME)
        return false;
    if (!opener)
        return false;
    auto from = zub_url::Url::parse(*opener);
    if (!from || from->scheme() != scheme)
        return false;
    return scheme == "file" || from->host() == target->host();
}

std::string application_name(std::string_view version, bool mobile)
{
    if (mobile)
        return fmt::format("Version/{} Mobile/15E148 Safari/604.1", version);
    return fmt::format("Version/{} Safari/605.1.15", version);
}

ResponsePolicy response_policy(bool downloads, std::uint64_t resource_provider, const ResponseFacts& response)
{
    if (!downloads)
        return ResponsePolicy::Allow;
    bool attachment = false;
    if (response.is_http && response.content_disposition) {
        std::string_view value = *response.content_disposition;
        while (!value.empty() && zub_base::ascii::is_space(value.front()))
            value.remove_prefix(1);
        attachment = zub_base::ascii::lower(value.substr(0, 10)).starts_with("attachment");
    }
    if (!attachment && response.can_show_mime)
        return ResponsePolicy::Allow;
    if (resource_provider != 0 && response.url.starts_with("zub-resource:"))
        return ResponsePolicy::Cancel;
    return ResponsePolicy::Download;
}

std::string resource_download_name(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

} // namespace zub_piece_webview::browsing
