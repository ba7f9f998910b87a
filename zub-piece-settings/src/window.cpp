#include <zub_piece_settings/window.hpp>

#include <zub_core/system/system.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_piece_settings/navigation.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_pieces/nav/selector.hpp>

#include "forms.hpp"
#include "ids.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
using zub_pieces::containers::Column;
using Pieces = std::vector<AnyPiece>;

// The page of the visible group with the id, as the window shows it.
AnyPiece window_page(const InstalledRef& settings, const std::string& id)
{
    const Group* group = settings->visible_group(id);
    return group ? group_page(settings, *group, Shown::InWindow) : forms::empty_column();
}

// The window follows the selected group's title, else the settings title,
// in the current language.
void bind_window_title(const InstalledRef& settings)
{
    std::weak_ptr<Installed> weak = settings;
    forms::title_window(TextSource::dynamic([weak] {
        InstalledRef live = weak.lock();
        if (!live)
            return std::string();
        const Group* group = live->visible_group(live->selected.get());
        return group ? group->title.resolve() : live->title.resolve();
    }));
}

} // namespace

void forms::title_window(TextSource title)
{
    zub_core::windows::WindowHandle window(zub_core::toolbar::window_being_built());
    zub_reactive::bind([title] { return title.resolve(); },
                       [window](std::string text) { window.set_title(zub_core::decorate_window_title(text)); });
}

// This toolkit has no preferences panel of its own: the composed shell answers.
std::optional<AnyPiece> native_panel::window_shell(const InstalledRef&) { return std::nullopt; }

AnyPiece window_shell(InstalledRef settings)
{
    if (std::optional<AnyPiece> panel = native_panel::window_shell(settings))
        return std::move(*panel);
    // The groups shown, and the window's title bound.
    std::vector<const Group*> visible = settings->visible_groups();
    bind_window_title(settings);
    // Without a group, an empty page.
    if (visible.empty())
        return forms::empty_column();
    // One group shows its page without a sidebar.
    if (visible.size() == 1)
        return group_page(settings, *visible.front(), Shown::InWindow);
    // More have a sidebar, the first selected by default.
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
