#include <zub_piece_webview/content.hpp>

#include <zub_base/log.hpp>
#include <zub_piece_webview/resources.hpp>

namespace zub_piece_webview::content {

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

RequestHooks::RequestHooks(std::shared_ptr<const RequestFilter> filter, std::shared_ptr<BlockedSink> sink,
                           bool exempt_resources)
    : m_filter(std::move(filter)), m_sink(std::move(sink)), m_exempt_resources(exempt_resources)
{
}

std::shared_ptr<RequestHooks> RequestHooks::create(std::shared_ptr<const RequestFilter> filter,
                                                   std::shared_ptr<BlockedSink> sink, bool exempt_resources)
{
    return std::make_shared<RequestHooks>(std::move(filter), std::move(sink), exempt_resources);
}

bool RequestHooks::decide(const SubresourceRequest& request) const
{
    // Fixed prefixes first, so exempt loads never take the lock.
    if (m_exempt_resources && is_resource_address(request.url))
        return false;

    std::optional<std::string> stored;
    std::optional<std::string_view> top = request.top_url;
    if (!top) {
        std::lock_guard lock(m_mutex);
        if (!m_top_url.empty())
            stored = m_top_url;
        if (stored)
            top = *stored;
    }

    SubresourceRequest asked = request;
    asked.top_url = top;
    bool block = false;
    if (m_filter) {
        try {
            block = m_filter->decide(asked);
        } catch (...) {
            ZUB_WARN(LOG_TARGET, "zub-piece-webview: a request filter panicked; allowing {}", request.url);
            block = false;
        }
    }

    if (block) {
        if (m_sink) {
            std::string_view page = request.page_url ? *request.page_url : top ? *top : request.url;
            m_sink->push(BlockedLoad { std::string(request.url), std::string(page), request.kind });
        }
        return true;
    }
    if (request.main_frame && request.kind == ResourceKind::Document)
        set_top_url(std::string(request.url));
    return false;
}

void RequestHooks::set_top_url(std::string url) const
{
    std::lock_guard lock(m_mutex);
    if (m_top_url != url)
        m_top_url = std::move(url);
}

std::string RequestHooks::top_url() const
{
    std::lock_guard lock(m_mutex);
    return m_top_url;
}

} // namespace zub_piece_webview::content
