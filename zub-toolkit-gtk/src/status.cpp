// Status items, dock menu, badge, application progress, dock visibility and
// sharing. Status items, the badge count and progress reach the desktop over
// the session bus (status_bus.cpp); the rest has no counterpart here. The
// state is kept per thread exactly as the framework set it.

#include "status.hpp"
#include "internal.hpp"
#include "state.hpp"
#include "status_bus.hpp"

#include <algorithm>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

struct ShellState {
    std::vector<ShownStatusItem> items;
    std::optional<std::vector<zub_spec::MenuItem>> dock_menu;
    std::optional<std::string> badge;
    std::optional<DockProgress> progress;
    bool badge_sent = false;
    bool progress_sent = false;
    bool dock_visible = true;
    std::optional<zub_spec::ShareSpec> share;
};

ShellState& shell()
{
    thread_local ShellState state;
    return state;
}

void configure(ShownStatusItem& item, const zub_spec::StatusItemSpec& spec)
{
    item.spec = spec;
    if (spec.image)
        item.image_size = spec.image->display_size();
    else if (spec.icon)
        item.image_size = zub_spec::StatusImage::FALLBACK_SIZE;
    else
        item.image_size.reset();
    item.menu_on_click = spec.action == 0;
    ++item.configured;
}

} // namespace

void Gtk::set_status_items(const std::vector<zub_spec::StatusItemSpec>& specs)
{
    auto& items = shell().items;
    std::erase_if(items, [&](const ShownStatusItem& item) {
        return std::none_of(specs.begin(), specs.end(), [&](const auto& s) { return s.id == item.spec.id; });
    });
    for (const auto& spec : specs) {
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.spec.id == spec.id; });
        if (it == items.end()) {
            configure(items.emplace_back(), spec);
        } else if (!(it->spec == spec)) {
            configure(*it, spec);
        }
    }
    status_bus::show_items(specs);
}

void Gtk::set_dock_menu(const std::vector<zub_spec::MenuItem>& items)
{
    if (items.empty())
        shell().dock_menu.reset();
    else
        shell().dock_menu = items;
}

namespace {

// The launcher entry names the application by its desktop entry.
void name_launcher(const Gtk::State& st)
{
    std::string id;
    if (st.instance)
        id = !st.instance->desktop_id.empty() ? st.instance->desktop_id : st.instance->id;
    status_bus::set_launcher_id(std::move(id));
}

} // namespace

void Gtk::set_app_badge(const zub_spec::Badge& badge)
{
    auto shown = badge.shown_text();
    bool changed = shown != shell().badge || !shell().badge_sent;
    shell().badge = std::move(shown);
    if (!changed)
        return;
    shell().badge_sent = true;
    // Launchers show counts only: a text or a dot hides the count.
    const auto* count = std::get_if<zub_spec::Badge::Count>(&badge.value);
    name_launcher(*m);
    status_bus::send_badge(count ? std::optional(count->count) : std::nullopt);
}

void Gtk::set_app_progress(zub_spec::ProgressState state, double value)
{
    using P = zub_spec::ProgressState;
    std::optional<DockProgress> now;
    switch (state) {
    case P::Cleared: break;
    case P::Determinate:
    case P::Paused:
    case P::Error: now = DockProgress { false, zub_spec::clamp_progress(value) }; break;
    default: now = DockProgress { true, 0 }; break;
    }
    bool changed = !shell().progress_sent || now.has_value() != shell().progress.has_value()
        || (now && (now->indeterminate != shell().progress->indeterminate || now->value != shell().progress->value));
    shell().progress = now;
    if (!changed)
        return;
    shell().progress_sent = true;
    name_launcher(*m);
    // A launcher's bar has no indeterminate form: it shows empty.
    status_bus::send_progress(now ? std::optional(now->value) : std::nullopt);
}

void Gtk::set_dock_visible(bool visible)
{
    shell().dock_visible = visible;
}

void Gtk::set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>&) { }

bool Gtk::share(const zub_spec::ShareSpec& spec)
{
    // There is no sharing picker to show: the request is kept when it could
    // have been shown (main thread, an address, an open window), and the
    // answer is that nothing was shown.
    if (!on_main_thread())
        return false;
    if (!g_uri_is_valid(spec.url.c_str(), G_URI_FLAGS_NONE, nullptr))
        return false;
    bool window = std::any_of(m->windows.begin(), m->windows.end(), [](const auto& w) { return w->window && !w->closed; });
    if (!window)
        return false;
    shell().share = spec;
    return false;
}

bool Gtk::share_support()
{
    return false;
}

std::vector<ShownStatusItem> shown_status_items()
{
    return shell().items;
}

std::optional<std::vector<zub_spec::MenuItem>> dock_menu()
{
    return shell().dock_menu;
}

std::optional<std::string> dock_badge()
{
    return shell().badge;
}

std::optional<DockProgress> dock_progress()
{
    return shell().progress;
}

bool dock_visible()
{
    return shell().dock_visible;
}

std::optional<zub_spec::ShareSpec> last_share()
{
    return shell().share;
}

} // namespace zub_toolkit_gtk
