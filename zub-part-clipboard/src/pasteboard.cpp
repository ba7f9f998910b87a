#include <zub_part_clipboard/pasteboard.hpp>

#include <algorithm>

#include "locked.hpp"

namespace zub_part_clipboard {

void MemoryPasteboard::clear()
{
    std::lock_guard guard(m_mutex);
    m_items.clear();
}

bool MemoryPasteboard::set_data(std::string_view type, SharedBytes data)
{
    if (!data)
        return false;
    std::lock_guard guard(m_mutex);
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return item.first == type; });
    if (it != m_items.end())
        it->second = std::move(data);
    else
        m_items.emplace_back(std::string(type), std::move(data));
    return true;
}

std::optional<SharedBytes> MemoryPasteboard::data(std::string_view type)
{
    std::lock_guard guard(m_mutex);
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return item.first == type; });
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

namespace detail {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<Pasteboard> installed;
};

State& state()
{
    static auto* state = new State; // leaked: detached threads may use the clipboard until exit
    return *state;
}

} // namespace

std::mutex& lock() { return state().mutex; }

Pasteboard& installed_locked()
{
    auto& s = state();
    if (!s.installed)
        s.installed = std::make_shared<MemoryPasteboard>();
    return *s.installed;
}

} // namespace detail

std::shared_ptr<Pasteboard> install_pasteboard(std::shared_ptr<Pasteboard> pasteboard)
{
    std::lock_guard guard(detail::lock());
    auto& installed = detail::state().installed;
    auto previous = std::move(installed);
    installed = std::move(pasteboard);
    return previous;
}

} // namespace zub_part_clipboard
