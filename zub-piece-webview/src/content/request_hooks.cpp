#include <zub_piece_webview/content.hpp>

#include <zub_base/log.hpp>
#include <zub_piece_webview/resources.hpp>

namespace zub_piece_webview::content {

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
