// The menu bar's model as GTK shows it, with the backend's own texts of the
// application menu.

#include "menus/bar_arrangement.hpp"

#include <array>
#include <optional>
#include <utility>

#include <zub_core/menu/menu.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>

namespace zub_toolkit_gtk::bar {

using zub_spec::MenuBarRole;
using zub_spec::MenuItem;

namespace {

// The backend's own texts of the application menu.
constexpr std::array<zub_localization::CatalogEntry, 13> CATALOG { {
    { "en", "about_app = About { $app }\nsettings = Settings…\nquit_app = Quit { $app }\n" },
    { "ar", "about_app = حول { $app }\nsettings = الإعدادات…\nquit_app = إنهاء { $app }\n" },
    { "de", "about_app = Über { $app }\nsettings = Einstellungen…\nquit_app = { $app } beenden\n" },
    { "es", "about_app = Acerca de { $app }\nsettings = Ajustes…\nquit_app = Salir de { $app }\n" },
    { "fr", "about_app = À propos de { $app }\nsettings = Réglages…\nquit_app = Quitter { $app }\n" },
    { "ja", "about_app = { $app }について\nsettings = 設定…\nquit_app = { $app }を終了\n" },
    { "zh", "about_app = 关于{ $app }\nsettings = 设置…\nquit_app = 退出{ $app }\n" },
    { "hi", "about_app = { $app } का परिचय\nsettings = सेटिंग्स…\nquit_app = { $app } से बाहर निकलें\n" },
    { "id", "about_app = Tentang { $app }\nsettings = Pengaturan…\nquit_app = Keluar dari { $app }\n" },
    { "it", "about_app = Informazioni su { $app }\nsettings = Impostazioni…\nquit_app = Esci da { $app }\n" },
    { "ko", "about_app = { $app } 정보\nsettings = 설정…\nquit_app = { $app } 종료\n" },
    { "pt-BR", "about_app = Sobre o { $app }\nsettings = Ajustes…\nquit_app = Encerrar { $app }\n" },
    { "ru", "about_app = О программе { $app }\nsettings = Настройки…\nquit_app = Завершить { $app }\n" },
} };
const zub_localization::CatalogScope SCOPE { "zub_toolkit_gtk", "en", CATALOG };

std::string text(std::string_view key, const std::string* app = nullptr)
{
    zub_localization::FArgs args;
    // Filled in place: GCC takes a moved argument's other alternatives for unset.
    if (app) {
        auto& arg = args.emplace_back();
        arg.first = "app";
        arg.second.kind = zub_localization::FArg::Text { *app };
    }
    return zub_localization::strip_isolates(
        zub_localization::format_catalog(SCOPE, zub_localization::locale().peek(), key, args));
}

} // namespace

std::string core_text(std::string_view key)
{
    return zub_localization::strip_isolates(zub_localization::format_in(zub_localization::locale().peek(), key, {}));
}

namespace {

// Takes out every item of the role (at any depth) and answers the first;
// emptied submenus and dangling separators go as well.
std::optional<MenuItem> extract_app_role(std::vector<MenuItem>& items, MenuBarRole role)
{
    std::optional<MenuItem> found;
    std::vector<MenuItem> kept;
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value); item && item->role == role) {
            if (!found)
                found = entry;
            continue;
        }
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            auto inner = extract_app_role(sub->children, role);
            if (!found && inner)
                found = std::move(inner);
            if (sub->children.empty())
                continue;
        }
        kept.push_back(std::move(entry));
    }
    std::vector<MenuItem> clean;
    for (auto& entry : kept) {
        bool separator = std::holds_alternative<MenuItem::Separator>(entry.value);
        if (separator && (clean.empty() || std::holds_alternative<MenuItem::Separator>(clean.back().value)))
            continue;
        clean.push_back(std::move(entry));
    }
    while (!clean.empty() && std::holds_alternative<MenuItem::Separator>(clean.back().value))
        clean.pop_back();
    items = std::move(clean);
    return found;
}

bool model_has_role(const std::vector<MenuItem>& items, MenuBarRole role)
{
    for (const auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value); item && item->role == role)
            return true;
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value); sub && model_has_role(sub->children, role))
            return true;
    }
    return false;
}

} // namespace

MenuItem role_item(MenuBarRole role, std::string title, std::uint64_t action)
{
    MenuItem::Item item;
    item.title = std::move(title);
    item.role = role;
    item.action = action;
    return { std::move(item) };
}

// About, Check for Updates, Settings and Quit under the application's name.
namespace {

MenuItem application_menu(const std::string& name, std::optional<MenuItem> about, std::optional<MenuItem> check,
                          std::optional<MenuItem> settings, std::optional<MenuItem> quit)
{
    std::vector<MenuItem> children;
    if (!about)
        about = role_item(MenuBarRole::About, {});
    // The registered About window stands in for an item without an action;
    // without one either, GTK's own about dialog opens.
    if (auto* item = std::get_if<MenuItem::Item>(&about->value)) {
        item->title = text("about_app", &name);
        if (item->action == 0)
            item->action = zub_core::windows::about_action_id();
    }
    children.push_back(*about);
    std::uint64_t updates = zub_core::windows::check_for_updates_action_id();
    if (!check && updates != 0) {
        check = role_item(MenuBarRole::CheckForUpdates, core_text("zub_check_for_updates"), updates);
    }
    if (check) {
        if (auto* item = std::get_if<MenuItem::Item>(&check->value); item && item->action == 0)
            item->action = updates;
        children.push_back(*check);
    }
    if (settings) {
        children.push_back(MenuItem::separator());
        if (auto* item = std::get_if<MenuItem::Item>(&settings->value))
            item->title = text("settings");
        children.push_back(*settings);
    }
    children.push_back(MenuItem::separator());
    if (!quit)
        quit = role_item(MenuBarRole::Quit, {});
    if (auto* item = std::get_if<MenuItem::Item>(&quit->value))
        item->title = text("quit_app", &name);
    children.push_back(*quit);
    return MenuItem::submenu(name, std::move(children));
}

MenuItem window_menu()
{
    std::vector<MenuItem> children;
    children.push_back(role_item(MenuBarRole::Minimize, core_text("zub_minimize")));
    MenuItem::Item zoom;
    zoom.title = core_text("zub_zoom");
    children.push_back({ zoom });
    children.push_back(MenuItem::separator());
    MenuItem::Item front;
    front.title = core_text("zub_bring_all_front");
    children.push_back({ front });
    return MenuItem::submenu(core_text("zub_window"), std::move(children));
}

} // namespace

// The bar the application asked for, arranged as GTK shows it.
std::vector<MenuItem> arrange(const std::string& name, std::vector<MenuItem> items)
{
    auto about = extract_app_role(items, MenuBarRole::About);
    auto check = extract_app_role(items, MenuBarRole::CheckForUpdates);
    auto settings = extract_app_role(items, MenuBarRole::Settings);
    auto quit = extract_app_role(items, MenuBarRole::Quit);
    std::vector<MenuItem> bar;
    bar.push_back(application_menu(name, about, check, settings, quit));
    auto arranged = zub_core::menu::standard_menu_bar_for(0, std::move(items));
    std::optional<MenuItem> help;
    std::string help_title = core_text("zub_help");
    for (auto& entry : arranged) {
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            if (sub->children.empty())
                continue;
            // The submenu's role byte 5 names the Help slot.
            bool help_role = sub->role && static_cast<std::uint8_t>(*sub->role) == 5;
            if (help_role || sub->title == help_title) {
                help = std::move(entry);
                continue;
            }
            bar.push_back(std::move(entry));
        } else {
            // A loose top-level entry gets an untitled menu of its own.
            bar.push_back(MenuItem::submenu({}, { std::move(entry) }));
        }
    }
    if (!model_has_role(bar, MenuBarRole::Minimize))
        bar.push_back(window_menu());
    if (help)
        bar.push_back(std::move(*help));
    return bar;
}

// The same entries but for their enabled and checked states.
bool same_but_states(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].value.index() != b[i].value.index())
            return false;
        if (const auto* x = std::get_if<MenuItem::Item>(&a[i].value)) {
            const auto& y = std::get<MenuItem::Item>(b[i].value);
            if (x->key_commands.size() != y.key_commands.size())
                return false;
            for (std::size_t k = 0; k < x->key_commands.size(); ++k)
                if (x->key_commands[k].shortcut != y.key_commands[k].shortcut
                    || x->key_commands[k].action != y.key_commands[k].action)
                    return false;
            if (x->title != y.title || x->id != y.id || x->shortcut != y.shortcut
                || x->also_shortcuts != y.also_shortcuts || x->icon != y.icon || x->action != y.action
                || x->role != y.role || x->checked.has_value() != y.checked.has_value())
                return false;
        } else if (const auto* x = std::get_if<MenuItem::Submenu>(&a[i].value)) {
            const auto& y = std::get<MenuItem::Submenu>(b[i].value);
            if (x->title != y.title || x->role != y.role || !same_but_states(x->children, y.children))
                return false;
        }
    }
    return true;
}

} // namespace zub_toolkit_gtk::bar
