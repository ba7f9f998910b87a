#include <zub_piece_webview/events.hpp>

#include <zub_reactive/scope.hpp>

namespace zub_piece_webview {

namespace {

template <class T>
zub_async::Task<void> deliver_later(std::weak_ptr<LatestSink<T>> sink)
{
    for (;;) {
        co_await zub_core::present::sleep(16);
        auto live = sink.lock();
        if (!live || !live->deliver_now())
            co_return;
    }
}

bool same_page_state(const PageState& a, const PageState& b)
{
    return a.loading == b.loading && a.can_go_back == b.can_go_back && a.can_go_forward == b.can_go_forward
        && a.trusted == b.trusted && a.progress == b.progress && a.url == b.url && a.title == b.title;
}

bool same_scroll_state(const ScrollState& a, const ScrollState& b)
{
    return a.interacting == b.interacting && a.offset == b.offset && a.content_height == b.content_height
        && a.viewport_height == b.viewport_height;
}

// Whether a report may stand in for the one before it.
bool replaces(const PageState& before, const PageState& after) { return before.loading == after.loading; }
bool replaces(const ScrollState&, const ScrollState&) { return true; }

} // namespace

template <class T>
std::shared_ptr<LatestSink<T>> LatestSink<T>::create(zub_reactive::AnyBinding<T> binding)
{
    std::shared_ptr<LatestSink> sink(new LatestSink(binding));
    std::weak_ptr<LatestSink> weak = sink;
    zub_reactive::Scope::current().on_cleanup([weak] {
        if (auto live = weak.lock()) {
            if (live->m_task)
                live->m_task->abort();
            live->m_task.reset();
            live->m_pending.clear();
        }
    });
    return sink;
}

template <class T>
void LatestSink<T>::report(T value)
{
    if (!m_pending.empty() && replaces(m_pending.back(), value))
        m_pending.back() = std::move(value);
    else
        m_pending.push_back(std::move(value));
    if (!m_task || m_task->is_finished())
        m_task = zub_core::present::task(deliver_later<T>(this->weak_from_this()));
}

template <class T>
bool LatestSink<T>::deliver_now()
{
    if (m_pending.empty())
        return false;
    T value = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    auto current = m_binding.get_untracked();
    bool same;
    if constexpr (std::is_same_v<T, PageState>)
        same = same_page_state(current, value);
    else
        same = same_scroll_state(current, value);
    if (!same)
        m_binding.set(std::move(value));
    return !m_pending.empty();
}

template class LatestSink<PageState>;
template class LatestSink<ScrollState>;

} // namespace zub_piece_webview
