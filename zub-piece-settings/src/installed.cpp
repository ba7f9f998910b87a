#include <zub_piece_settings/installed.hpp>

#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>

#include "state.hpp"

namespace zub_piece_settings {

namespace {

constexpr std::string_view PAGE_PREFIX = "page:";

} // namespace

SettingsRoute SettingsRoute::from_key(std::string_view key)
{
    if (key == "about")
        return about();
    return keyed(std::string(key));
}

std::string SettingsRoute::key() const
{
    if (const auto* page = std::get_if<Keyed>(&value))
        return page->key;
    return "about";
}

std::string SettingsRoute::title() const
{
    const auto* page = std::get_if<Keyed>(&value);
    if (!page)
        return zub_localization::t("zub_about");
    if (page->key.starts_with(PAGE_PREFIX))
        return page->key.substr(PAGE_PREFIX.size());
    if (InstalledRef settings = installed())
        if (const Group* group = settings->visible_group(page->key))
            return group->title.resolve();
    return page->key;
}

std::vector<const Group*> Installed::visible_groups() const
{
    std::vector<const Group*> out;
    for (const Group& group : groups)
        if (group.visible())
            out.push_back(&group);
    return out;
}

const Group* Installed::visible_group(std::string_view id) const
{
    for (const Group& group : groups)
        if (group.id == id && group.visible())
            return &group;
    return nullptr;
}

InstalledRef installed()
{
    detail::State* s = detail::state();
    return s ? s->installed : nullptr;
}

void set_installed(InstalledRef settings)
{
    if (detail::State* s = detail::state()) {
        // The earlier record goes when its last holder lets go, outside the slot.
        InstalledRef earlier = std::exchange(s->installed, std::move(settings));
    }
}

void push_subpage(const InstalledRef& settings, const std::string& name, PieceBuilder builder)
{
    // The subpage is registered.
    if (detail::State* s = detail::state())
        s->subpages.insert_or_assign(name, builder);
    // With navigation, it is pushed on the settings stack.
    if (settings->navigation) {
        settings->routes.update([&](std::vector<SettingsRoute>& routes) { routes.push_back(SettingsRoute::keyed(std::string(PAGE_PREFIX) + name)); });
        return;
    }
    // An open window with the key is focused by the opening sequence.
    zub_spec::WindowOptions options;
    options.key = "zub.settings." + name;
    options.title = name;
    options.width = 480;
    options.height = 560;
    options.fit_height = true;
    options.auxiliary = true;
    static_cast<void>(zub_core::windows::open_window(std::move(options), [builder] { return builder(); }));
}

std::optional<PieceBuilder> subpage(std::string_view name)
{
    detail::State* s = detail::state();
    if (!s)
        return std::nullopt;
    auto found = s->subpages.find(name);
    if (found == s->subpages.end())
        return std::nullopt;
    return found->second;
}

} // namespace zub_piece_settings
