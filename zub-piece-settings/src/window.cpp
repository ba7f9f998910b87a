#include <zub_piece_settings/window.hpp>

#include <zub_piece_settings/navigation.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_pieces/nav/selector.hpp>

#include "ids.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
using zub_pieces::containers::Column;
using Pieces = std::vector<AnyPiece>;

AnyPiece empty_column() { return AnyPiece::make(Column<Pieces>({})); }

// The page of the visible group with the id, as the window shows it.
AnyPiece window_page(const InstalledRef& settings, const std::string& id)
{
    const Group* group = settings->visible_group(id);
    return group ? group_page(settings, *group, Shown::InWindow) : empty_column();
}

} // namespace

// This toolkit has no preferences panel of its own: the composed shell answers.
std::optional<AnyPiece> native_panel::window_shell(const InstalledRef&) { return std::nullopt; }

AnyPiece window_shell(InstalledRef settings)
{
    if (std::optional<AnyPiece> panel = native_panel::window_shell(settings))
        return std::move(*panel);
    // 1.
    std::vector<const Group*> visible = settings->visible_groups();
    // 4.
    if (visible.empty())
        return empty_column();
    // 3.
    if (visible.size() == 1)
        return group_page(settings, *visible.front(), Shown::InWindow);
    // 2.
    if (settings->selected.get_untracked().empty())
        settings->selected.set(visible.front()->id);
    zub_pieces::nav::Nav<std::string> nav(settings->selected);
    for (const Group* group : visible) {
        std::string id = group->id;
        auto item = zub_pieces::nav::item(id, group->title).page([settings, id] { return window_page(settings, id); });
        if (const auto* image = std::get_if<zub_spec::resource::ImageName>(&group->icon_value.value))
            item = std::move(item).icon(image->text());
        nav = std::move(nav).items(std::move(item));
    }
    return deco::Decorated(std::move(nav)).id(ZUB_ELEMENT_ID("prefs_nav")).any();
}

} // namespace zub_piece_settings
