#include <zub_piece_settings/navigation.hpp>

#include <zub_core/windows/windows.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_piece_settings/about_page.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/stack.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>

#include "ids.hpp"
#include "forms.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
using zub_pieces::containers::Column;
using Pieces = std::vector<AnyPiece>;

// The placement the toolbar service gives the trailing end of the bar.
constexpr zub_spec::ToolbarPlacement DONE_PLACEMENT = 3;

AnyPiece root_page(const InstalledRef& settings)
{
    // The About row, then a row for each visible group (a lone group's sections inline).
    Pieces pieces;
    if (settings->about)
        pieces.push_back(about_header_row(settings));
    std::vector<const Group*> visible = settings->visible_groups();
    if (visible.size() == 1) {
        const Group& group = *visible.front();
        for (const Section& section : group.sections)
            if (std::optional<AnyPiece> built = section_piece(settings, section, Shown::InStack))
                pieces.push_back(std::move(*built));
        if (group.custom)
            pieces.push_back((*group.custom)());
    } else {
        std::weak_ptr<Installed> weak = settings;
        zub_base::SharedFunction<void(std::string_view)> select([weak](std::string_view id) {
            if (InstalledRef live = weak.lock())
                live->routes.update([&](std::vector<SettingsRoute>& routes) { routes.push_back(SettingsRoute::keyed(std::string(id))); });
        });
        Pieces rows;
        for (const Group* group : visible)
            rows.push_back(group_root_row(*group, select));
        pieces.push_back(forms::form_section(std::move(rows), std::nullopt, std::nullopt));
    }
    // The rows as a padded, scrolling form.
    return AnyPiece::make(zub_pieces::containers::scroll(deco::Decorated(forms::form(std::move(pieces)))
                                                             .padding(16.0)
                                                             .grow(deco::GrowAxis::Horizontal)
                                                             .id(ZUB_ELEMENT_ID("settings_root"))));
}

AnyPiece navigation_stack(InstalledRef settings, bool with_done)
{
    // The stack of settings pages under the title.
    TextSource title = settings->title;
    auto stack = zub_pieces::nav::nav_stack(settings->routes, root_page(settings))
                     .title(TextSource::dynamic(text_source_fn(title)))
                     .destination([settings](const SettingsRoute& route) { return destination(settings, route); });
    // A Done button where the stack stands in its own window.
    if (with_done) {
        stack = std::move(stack).toolbar(zub_pieces::toolbar::into_source(
            zub_pieces::toolbar::toolbar_button(std::string(ZUB_ELEMENT_ID("settings_done").text()),
                                                zub_localization_ui::tr("zub_settings_done"))
                .action([] {
                    if (auto window = zub_core::windows::window_by_key("zub.preferences"))
                        window->close();
                })
                .at(DONE_PLACEMENT)));
    }
    return deco::Decorated(std::move(stack)).id(ZUB_ELEMENT_ID("settings_stack")).any();
}

} // namespace

AnyPiece navigation_shell(InstalledRef settings) { return navigation_stack(std::move(settings), false); }
AnyPiece navigation_shell_with_done(InstalledRef settings) { return navigation_stack(std::move(settings), true); }

AnyPiece page()
{
    InstalledRef settings = installed();
    if (!settings)
        return forms::empty_column();
    settings->used_as_page = true;
    return navigation_shell(settings);
}

AnyPiece group_page_of(std::string_view id)
{
    InstalledRef settings = installed();
    const Group* group = settings ? settings->visible_group(id) : nullptr;
    return group ? group_page(settings, *group, Shown::InStack) : forms::empty_column();
}

AnyPiece group_page(InstalledRef settings, const Group& group, Shown shown)
{
    Pieces content;
    content.push_back(composed_group_form(settings, group, shown));
    if (shown == Shown::InWindow)
        return hugging_scroll(deco::Decorated(Column<Pieces>(std::move(content))).grow(deco::GrowAxis::Horizontal).padding(20.0).any());
    return AnyPiece::make(zub_pieces::containers::scroll(deco::Decorated(Column<Pieces>(std::move(content))).grow(deco::GrowAxis::Horizontal).padding(16.0)));
}

AnyPiece destination(InstalledRef settings, const SettingsRoute& route)
{
    // A route without a key is the About page.
    const auto* keyed = std::get_if<SettingsRoute::Keyed>(&route.value);
    if (!keyed)
        return about_page(settings, AboutContext {});
    // A registered subpage.
    if (keyed->key.starts_with("page:")) {
        std::optional<PieceBuilder> builder = subpage(std::string_view(keyed->key).substr(5));
        return builder ? (*builder)() : forms::empty_column();
    }
    // A group's page, or nothing for a group that is hidden now.
    const Group* group = settings->visible_group(keyed->key);
    return group ? group_page(settings, *group, Shown::InStack) : forms::empty_column();
}

void open_cover(const InstalledRef& settings)
{
    // A new cover starts at the root page.
    if (!zub_core::windows::window_by_key("zub.preferences"))
        settings->routes.set({});
    // The navigation shell in a window of its own.
    zub_spec::WindowOptions options;
    options.title = settings->title.initial();
    options.key = "zub.preferences";
    options.auxiliary = true;
    static_cast<void>(zub_core::windows::open_window(std::move(options), [settings] { return navigation_shell_with_done(settings); }));
}

} // namespace zub_piece_settings
