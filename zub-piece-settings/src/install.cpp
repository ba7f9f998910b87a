// Installation: the description becomes this thread's installed settings,
// with the preferences and About windows registered and the routes
// "settings", "about" and every visible group id taken by navigation levels.

#include <zub_piece_settings/install.hpp>

#include <zub_base/log.hpp>
#include <zub_core/launch/launch.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_piece_settings/about_page.hpp>
#include <zub_piece_settings/navigation.hpp>
#include <zub_piece_settings/window.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/scope.hpp>

#include "forms.hpp"
#include "state.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
using zub_core::tree::capability;
using zub_spec::Cap;
using zub_spec::Support;

bool unsupported(Cap cap) { return capability(cap) == Support::Unsupported; }

// "Preferences" where the toolkit names it so, "Settings" elsewhere.
TextSource default_title()
{
    return TextSource::dynamic([] {
        std::optional<std::string_view> key = zub_core::toolkit_key();
        bool preferences = key && (*key == "gtk" || *key == "qt");
        return zub_localization_ui::tr(preferences ? "zub_preferences" : "zub_settings").format();
    });
}

std::string first_segment(std::string_view path)
{
    std::size_t slash = path.find('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(0, slash));
}

void show_group_page(const InstalledRef& settings, std::string_view id)
{
    settings->routes.set({ SettingsRoute::keyed(std::string(id)) });
}

bool open_installed(const InstalledRef& settings)
{
    // Without navigation, the settings are a preferences window.
    if (!settings->navigation)
        return zub_core::windows::open_preferences();
    // With navigation, the settings route, or the cover where no route takes it.
    if (zub_core::nav::navigate("settings"))
        return true;
    open_cover(settings);
    return true;
}

bool open_installed_at(const InstalledRef& settings, std::string_view path)
{
    // The path's first segment names the page.
    std::string segment = first_segment(path);
    // About has its own window.
    if (segment == "about")
        return zub_core::windows::open_about();
    // A group that is not shown cannot be opened.
    if (!settings->visible_group(segment))
        return false;
    // With navigation, the group's page is pushed on the open settings.
    if (settings->navigation) {
        std::optional<std::string> route = zub_core::nav::current_route();
        bool open = route && (*route == "settings" || route->starts_with("settings/"));
        bool opened = open || open_installed(settings);
        show_group_page(settings, segment);
        return opened;
    }
    // In a window, the group is selected.
    settings->selected.set_if_changed(segment);
    return zub_core::windows::open_preferences();
}

AnyPiece padded_body(const InstalledRef& settings, const Group& group)
{
    return deco::Decorated(zub_pieces::containers::column(composed_group_form(settings, group, Shown::InStack)))
        .padding(16.0)
        .grow(deco::GrowAxis::Horizontal)
        .any();
}

} // namespace

void register_route_controller(const InstalledRef& settings)
{
    std::weak_ptr<Installed> weak = settings;
    zub_core::nav::NavController window;
    window.open = [weak](std::string_view segment) {
        InstalledRef live = weak.lock();
        if (!live)
            return false;
        if (segment == "about")
            return zub_core::windows::open_about();
        if (segment == "settings")
            return zub_core::windows::open_preferences();
        if (live->visible_group(segment))
            return open_installed_at(live, segment);
        return false;
    };
    window.accept = [](std::string_view segment) { return segment == "settings" && zub_core::windows::open_preferences(); };
    window.segments = [] { return std::vector<std::string> {}; };
    static_cast<void>(zub_core::nav::register_nav(std::move(window)));

    zub_core::nav::NavController group;
    group.accept = [weak](std::string_view segment) {
        InstalledRef live = weak.lock();
        return live && live->visible_group(segment) && open_installed_at(live, segment);
    };
    group.segments = [] { return std::vector<std::string> {}; };
    static_cast<void>(zub_core::nav::register_nav(std::move(group)));
}

void register_cover_route_controller(const InstalledRef& settings)
{
    std::weak_ptr<Installed> weak = settings;
    zub_core::nav::NavController cover;
    cover.open = [weak](std::string_view segment) {
        InstalledRef live = weak.lock();
        if (!live)
            return false;
        if (segment == "about")
            return zub_core::windows::open_about();
        if (segment == "settings") {
            open_cover(live);
            return true;
        }
        if (!live->visible_group(segment))
            return false;
        open_cover(live);
        show_group_page(live, segment);
        return true;
    };
    cover.accept = [weak](std::string_view segment) {
        InstalledRef live = weak.lock();
        if (!live || !live->visible_group(segment))
            return false;
        show_group_page(live, segment);
        return true;
    };
    cover.segments = [] { return std::vector<std::string> {}; };
    cover.active = [weak] {
        InstalledRef live = weak.lock();
        return live && !live->used_as_page;
    };
    static_cast<void>(zub_core::nav::register_nav_fallback(std::move(cover)));
}

Prefs Preferences::install() &&
{
    // The groups, with the providers' ones.
    std::vector<Group> resolved = detail::resolve_groups(*this);
    // Navigation, unless the presentation is given, where the platform has no
    // second windows or no app menu to open them from.
    bool navigation = presentation.value_or(unsupported(Cap::MultiWindow) || unsupported(Cap::AppMenu));
    // The installed settings, in a root scope.
    zub_reactive::Scope root = zub_reactive::Scope::root();
    auto settings = std::make_shared<Installed>(Installed {
        std::move(resolved),
        std::move(about_record),
        title_text ? std::move(*title_text) : default_title(),
        Signal<std::string>::new_in(root, std::string()),
        Signal<std::vector<SettingsRoute>>::new_in(root, std::vector<SettingsRoute> {}),
        navigation,
        false,
    });
    set_installed(settings);
    // Whether an app menu can open a window.
    bool app_menu = !unsupported(Cap::AppMenu);
    // The preferences window.
    zub_spec::WindowOptions options;
    options.title = settings->title.initial();
    if (!navigation) {
        options.width = size.width;
        options.height = size.height;
        options.fit_height = true;
        zub_core::windows::register_preferences_with(std::move(options), [settings] { return window_shell(settings); });
    } else if (app_menu) {
        zub_core::windows::register_preferences_with(std::move(options), [settings] { return navigation_shell_with_done(settings); });
    }
    // The About window.
    if (settings->about) {
        zub_spec::WindowOptions about;
        about.title = zub_localization::strip_isolates(
            zub_localization_ui::tr("zub_about_app").arg("app", settings->about->display_name()).format());
        about.width = 320;
        about.height = 480;
        about.fit_height = true;
        TextSource title = TextSource::dynamic([name = settings->about->display_name()] {
            return zub_localization_ui::tr("zub_about_app").arg("app", name).format();
        });
        zub_core::windows::register_about_window(std::move(about), [settings, title] { return about_window_content(settings, title); });
    }
    // The route that opens the settings.
    if (navigation && !app_menu)
        register_cover_route_controller(settings);
    else
        register_route_controller(settings);
    return Prefs { settings };
}

bool open()
{
    InstalledRef settings = installed();
    if (!settings) {
        ZUB_WARN("zub_piece_settings", "zub-piece-settings: open() before Preferences::install()");
        return false;
    }
    return open_installed(settings);
}

bool open_at(std::string_view path)
{
    InstalledRef settings = installed();
    return settings && open_installed_at(settings, path);
}

std::string Prefs::title() const { return installed->title.initial(); }
bool Prefs::in_nav() const { return installed->navigation && unsupported(Cap::AppMenu); }

AnyPiece Prefs::page() const
{
    installed->used_as_page = true;
    return navigation_shell(installed);
}

AnyPiece Prefs::group_page(std::string_view id) const
{
    const Group* group = installed->visible_group(id);
    return group ? zub_piece_settings::group_page(installed, *group, Shown::InStack) : forms::empty_column();
}

AnyPiece Prefs::group_body(std::string_view id) const
{
    const Group* group = installed->visible_group(id);
    return group ? padded_body(installed, *group) : forms::empty_column();
}

AnyPiece Prefs::about_page() const { return zub_piece_settings::about_page(installed, AboutContext {}); }
bool Prefs::open() const { return open_installed(installed); }
bool Prefs::open_at(std::string_view path) const { return open_installed_at(installed, path); }

} // namespace zub_piece_settings
