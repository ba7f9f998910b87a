// Tab placement, view unloading, load progress and byte sizes.

#include <velto_model/tabs.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velto_model::tabs {

std::size_t insertion_index(std::span<const TabKey> order, std::optional<TabKey> opener,
                            std::optional<TabKey> last_child)
{
    if (!opener || order.empty())
        return order.size();
    auto opener_at = std::find(order.begin(), order.end(), *opener);
    if (opener_at == order.end())
        return order.size();
    auto i = static_cast<std::size_t>(opener_at - order.begin());
    if (!last_child)
        return i + 1;
    auto child_at = std::find(order.begin(), order.end(), *last_child);
    if (child_at != order.end()) {
        auto j = static_cast<std::size_t>(child_at - order.begin());
        if (j > i)
            return j + 1;
    }
    return i + 1;
}

void OpenerRun::opened(std::optional<TabKey> opener, TabKey child, Placement placement)
{
    if (!opener || placement == Placement::Foreground) {
        m_opener.reset();
        m_last.reset();
        return;
    }
    m_opener = opener;
    m_last = child;
}

std::optional<TabKey> OpenerRun::last_child(TabKey opener) const
{
    if (m_opener == opener)
        return m_last;
    return std::nullopt;
}

void OpenerRun::selected(TabKey id)
{
    if (m_opener != id) {
        m_opener.reset();
        m_last.reset();
    }
}

std::optional<TabKey> select_after_close(std::span<const TabKey> order, TabKey closed,
                                         const std::function<std::optional<TabKey>(TabKey)>& opener_of)
{
    auto at = std::find(order.begin(), order.end(), closed);
    if (at == order.end())
        return std::nullopt;
    const auto pos = static_cast<std::size_t>(at - order.begin());
    // The first tab after the closed one, else the nearest before it, whose opener is `parent`.
    auto child_of = [&](TabKey parent) -> std::optional<TabKey> {
        for (std::size_t i = pos + 1; i < order.size(); ++i)
            if (opener_of(order[i]) == parent)
                return order[i];
        for (std::size_t i = pos; i-- > 0;)
            if (opener_of(order[i]) == parent)
                return order[i];
        return std::nullopt;
    };
    std::optional<TabKey> opener = opener_of(order[pos]);
    if (opener && *opener != closed && std::find(order.begin(), order.end(), *opener) != order.end()) {
        if (auto sibling = child_of(*opener))
            return sibling;
        return opener;
    }
    if (auto child = child_of(closed))
        return child;
    if (pos + 1 < order.size())
        return order[pos + 1];
    if (pos > 0)
        return order[pos - 1];
    return std::nullopt;
}

std::vector<TabKey> views_to_unload(std::span<const TabView> tabs, std::optional<TabKey> current,
                                    std::size_t keep)
{
    std::vector<TabView> others;
    others.reserve(tabs.size());
    for (const TabView& tab : tabs)
        if (!current || tab.key != *current)
            others.push_back(tab);
    std::stable_sort(others.begin(), others.end(),
                     [](const TabView& a, const TabView& b) { return a.last_viewed < b.last_viewed; });
    std::size_t k = std::max<std::size_t>(keep, 1);
    std::vector<TabKey> out;
    if (tabs.size() <= k)
        return out;
    std::size_t n = std::min(tabs.size() - k, others.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(others[i].key);
    return out;
}

LoadProgress LoadProgress::report(bool now_loading, double progress) const
{
    double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    LoadProgress next;
    next.loading = now_loading;
    if (!now_loading)
        next.fraction = loading ? 1.0 : fraction;
    else if (!loading)
        next.fraction = std::max(p, 0.1);
    else
        next.fraction = std::max(fraction, p);
    return next;
}

std::string format_bytes(std::uint64_t n)
{
    if (n < 1000)
        return fmt::format("{} bytes", n);
    static constexpr const char* UNITS[] = { "KB", "MB", "GB", "TB" };
    double value = static_cast<double>(n) / 1000.0;
    std::size_t unit = 0;
    while (value >= 999.5 && unit + 1 < std::size(UNITS)) {
        value /= 1000.0;
        ++unit;
    }
    if (value < 9.95)
        return fmt::format("{:.1f} {}", value, UNITS[unit]);
    return fmt::format("{:.0f} {}", value, UNITS[unit]);
}

} // namespace velto_model::tabs
