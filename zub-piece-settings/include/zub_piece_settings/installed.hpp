#pragma once

// The installed settings of a thread: one shared record made by
// `Preferences::install` and read by every settings page, the row renderer
// and the preferences window; the route type of the settings stack; and the
// named sub-pages that navigate rows push.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_piece_settings/model.hpp>
#include <zub_pieces/nav/route.hpp>

namespace zub_piece_settings {

// A page of the settings stack: the About page, or a keyed page whose key is
// a group id or "page:" and a sub-page name.
struct SettingsRoute {
    struct AboutPage {
        friend bool operator==(const AboutPage&, const AboutPage&) = default;
    };
    struct Keyed {
        std::string key;
        friend bool operator==(const Keyed&, const Keyed&) = default;
    };
    std::variant<AboutPage, Keyed> value;

    static SettingsRoute about() { return { AboutPage {} }; }
    static SettingsRoute keyed(std::string key) { return { Keyed { std::move(key) } }; }
    static SettingsRoute from_key(std::string_view key);
    std::string key() const;
    // "About" in the current language, a sub-page's name, a visible group's
    // title, else the key itself.
    std::string title() const;

    friend bool operator==(const SettingsRoute&, const SettingsRoute&) = default;
};

struct Installed {
    // Resolved and ordered at installation; never changed afterwards.
    std::vector<Group> groups;
    std::optional<About> about;
    TextSource title;
    // The group selected in the window presentation.
    Signal<std::string> selected;
    // The pages pushed on the settings stack; empty shows its root page.
    Signal<std::vector<SettingsRoute>> routes;
    // True: shown as a navigation stack; false: the desktop preferences window.
    bool navigation = false;
    // Set once the stack was embedded as a page of the application.
    bool used_as_page = false;

    // The groups whose predicate holds, in order.
    std::vector<const Group*> visible_groups() const;
    // The first visible group with that id.
    const Group* visible_group(std::string_view id) const;
};

using InstalledRef = std::shared_ptr<Installed>;

// The installed settings of this thread, none before `install`.
InstalledRef installed();
void set_installed(InstalledRef settings);

// Shows a named sub-page: pushed on the stack, or in a window of its own.
void push_subpage(const InstalledRef& settings, const std::string& name, PieceBuilder builder);
// The builder registered under the name, none when there is none.
std::optional<PieceBuilder> subpage(std::string_view name);

} // namespace zub_piece_settings

template <>
struct zub_pieces::nav::Route<zub_piece_settings::SettingsRoute> {
    static std::string key(const zub_piece_settings::SettingsRoute& route) { return route.key(); }
    static std::string title(const zub_piece_settings::SettingsRoute& route) { return route.title(); }
    static std::optional<zub_piece_settings::SettingsRoute> from_key(std::string_view key)
    {
        return zub_piece_settings::SettingsRoute::from_key(key);
    }
};
