#include <zub_spec/toolbar.hpp>

#include <algorithm>

#include "detail.hpp"

namespace zub_spec {

PlacementGroup placement_group(ToolbarPlacement placement)
{
    if (placement <= 1)
        return PlacementGroup::Leading;
    if (placement == 2)
        return PlacementGroup::Centre;
    return PlacementGroup::Trailing;
}

const std::string& ToolbarPatch::id() const
{
    return std::visit([](const auto& p) -> const std::string& { return p.id; }, value);
}

bool ToolbarPatch::apply_to(std::vector<ToolbarItem>& items) const
{
    auto it = std::find_if(items.begin(), items.end(), [&](const ToolbarItem& i) { return i.id == id(); });
    if (it == items.end())
        return false;
    ToolbarItem& item = *it;
    auto* search = std::get_if<ToolbarItemKind::Search>(&item.kind.value);
    return std::visit(detail::Overload {
                          [&](const Focus&) { return search != nullptr; },
                          [&](const Text& p) {
                              if (!search)
                                  return false;
                              search->text = p.text;
                              return true;
                          },
                          [&](const On& p) {
                              auto* toggle = std::get_if<ToolbarItemKind::Toggle>(&item.kind.value);
                              if (!toggle)
                                  return false;
                              toggle->on = p.on;
                              return true;
                          },
                          [&](const Select& p) {
                              auto* seg = std::get_if<ToolbarItemKind::Segmented>(&item.kind.value);
                              if (!seg || p.index >= seg->segments.size())
                                  return false;
                              seg->selected = p.index;
                              return true;
                          },
                          [&](const Enabled& p) {
                              item.enabled = p.enabled;
                              return true;
                          },
                          [&](const Suggestions& p) {
                              if (!search)
                                  return false;
                              search->suggestions = p.suggestions;
                              return true;
                          },
                          [&](const Relabel& p) {
                              item.title = p.title;
                              item.tooltip = p.tooltip;
                              return true;
                          },
                          [&](const Placeholder& p) {
                              if (!search)
                                  return false;
                              search->placeholder = p.placeholder;
                              return true;
                          },
                      },
                      value);
}

void ToolbarOp::apply_to(std::vector<ToolbarItem>& items) const
{
    std::visit(detail::Overload {
                   [&](const Remove& r) { std::erase_if(items, [&](const ToolbarItem& i) { return i.id == r.id; }); },
                   [&](const Insert& ins) {
                       auto at = std::min(ins.index, items.size());
                       items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), ins.item);
                   },
               },
               value);
}

std::optional<ToolbarItem> ToolbarMirror::get(std::string_view id) const
{
    for (const auto& item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void ToolbarMirror::insert(std::size_t index, ToolbarItem item)
{
    auto at = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

std::optional<ToolbarItem> ToolbarMirror::remove(std::string_view id)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const ToolbarItem& i) { return i.id == id; });
    if (it == m_items.end())
        return std::nullopt;
    ToolbarItem out = std::move(*it);
    m_items.erase(it);
    return out;
}

std::optional<ToolbarItem> ToolbarMirror::by_action(std::uint64_t action) const
{
    if (action == 0)
        return std::nullopt;
    for (const auto& item : m_items) {
        if (item.action == action)
            return item;
    }
    return std::nullopt;
}

std::vector<std::string> ToolbarMirror::native_order(ToolbarColumn column, bool flexible_space) const
{
    auto entry_of = [](const ToolbarItem& item) {
        if (item.id == SIDEBAR_TOGGLE_ID)
            return std::string(TOGGLE_SIDEBAR_ENTRY);
        if (std::holds_alternative<ToolbarItemKind::Space>(item.kind.value))
            return std::string(SPACE_ENTRY);
        return item.id;
    };
    std::vector<std::string> leading, centre, trailing;
    for (const auto& item : m_items) {
        if (item.column != column)
            continue;
        switch (placement_group(item.placement)) {
        case PlacementGroup::Leading:
            leading.push_back(entry_of(item));
            break;
        case PlacementGroup::Centre:
            centre.push_back(entry_of(item));
            break;
        case PlacementGroup::Trailing:
            trailing.push_back(entry_of(item));
            break;
        }
    }
    std::vector<std::string> out = leading;
    if (flexible_space && !leading.empty() && !trailing.empty())
        out.emplace_back(FLEXIBLE_SPACE_ENTRY);
    out.insert(out.end(), centre.begin(), centre.end());
    if (flexible_space && leading.empty() && !trailing.empty())
        out.emplace_back(FLEXIBLE_SPACE_ENTRY);
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

} // namespace zub_spec
