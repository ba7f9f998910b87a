// The keys of the bar's entries: a shortcut as a GTK accelerator, and the
// plan of which entry gets which key.

#include "menus/bar_keys.hpp"

#include "menus.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;

namespace bar {

std::map<std::string, std::vector<std::string>> AccelPlan::resolve() const
{
    std::map<std::string, std::vector<std::string>> out;
    std::set<std::pair<guint, guint>> taken;
    auto place = [&](const Binding& b, Kind kind) {
        if (kind != Kind::Also && out.contains(b.action))
            return;
        auto k = std::make_pair(b.keyval, static_cast<guint>(b.mods));
        if (taken.contains(k)) {
            ZUB_DEBUG(LOG_TARGET, "gtk: {} is already bound; {} {} gets none", b.accel,
                      kind == Kind::Default ? "the role of" : "", b.action);
            return;
        }
        taken.insert(k);
        out[b.action].push_back(b.accel);
    };
    for (const auto& b : own)
        place(b, Kind::Own);
    for (const auto& b : defaults)
        place(b, Kind::Default);
    for (const auto& b : also)
        place(b, Kind::Also);
    return out;
}

namespace {

// What the key that types `keyval` sends with Shift held, on the keyboard's
// own layout; none for a letter, whose case GTK matches itself.
std::optional<guint> shifted_keyval(guint keyval)
{
    if (gdk_keyval_to_upper(keyval) != gdk_keyval_to_lower(keyval))
        return std::nullopt;
    GdkDisplay* display = gdk_display_get_default();
    zub_base::GFreed<GdkKeymapKey> keys;
    int n = 0;
    if (!display || !gdk_display_map_keyval(display, keyval, zub_base::out(keys), &n))
        return std::nullopt;
    std::optional<guint> found;
    for (int i = 0; i < n && !found; ++i) {
        if (keys.get()[i].level != 0)
            continue;
        guint shifted = 0;
        if (gdk_display_translate_key(display, keys.get()[i].keycode, GDK_SHIFT_MASK, keys.get()[i].group, &shifted,
                                      nullptr, nullptr, nullptr)
            && shifted != 0 && shifted != keyval)
            found = shifted;
    }
    return found;
}

} // namespace

void plan_shortcut(AccelPlan& plan, const std::string& action, const std::optional<zub_spec::Shortcut>& shortcut,
                   AccelPlan::Kind kind)
{
    if (!shortcut)
        return;
    auto keys = shortcut_keys(*shortcut);
    if (!keys)
        return;
    auto binding = [&](guint keyval) {
        zub_base::OwnedString accel(gtk_accelerator_name(keyval, keys->second));
        return Binding { action, accel ? accel.get() : "", keyval, keys->second };
    };
    Binding b = binding(keys->first);
    switch (kind) {
    case AccelPlan::Kind::Own: plan.own.push_back(std::move(b)); break;
    case AccelPlan::Kind::Default: plan.defaults.push_back(std::move(b)); break;
    case AccelPlan::Kind::Also: plan.also.push_back(std::move(b)); break;
    }
    // With Shift the keyboard sends the key's shifted symbol (Shift+] is
    // braceright on a US layout), which the accelerator of the plain one never matches.
    if ((keys->second & GDK_SHIFT_MASK) != 0)
        if (auto shifted = shifted_keyval(keys->first))
            plan.also.push_back(binding(*shifted));
}

// The standard Close keeps its GTK key, Shift+Ctrl+W, so that Ctrl+W stays
// free for an application's own command (a browser's Close Tab).
std::optional<zub_spec::Shortcut> role_default_shortcut(MenuBarRole role)
{
    auto shortcut = zub_spec::role_defaults(role).shortcut;
    if (role == MenuBarRole::Close && shortcut)
        shortcut->shift = true;
    return shortcut;
}

} // namespace bar

namespace {

// The further key names a GTK accelerator can take.
std::optional<guint> named_keyval(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, guint>, 6> NAMED { {
        { "ArrowLeft", GDK_KEY_Left },
        { "ArrowRight", GDK_KEY_Right },
        { "Home", GDK_KEY_Home },
        { "PageUp", GDK_KEY_Page_Up },
        { "PageDown", GDK_KEY_Page_Down },
        { "KeypadPlus", GDK_KEY_KP_Add },
    } };
    for (const auto& [name, keyval] : NAMED)
        if (name == key)
            return keyval;
    // F1 to F12.
    if (key.size() >= 2 && key.size() <= 3 && key.front() == 'F') {
        unsigned n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n >= 1 && n <= 12 && key[1] != '0')
            return GDK_KEY_F1 + (n - 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<guint, GdkModifierType>> detail::shortcut_keys(const zub_spec::Shortcut& shortcut)
{
    guint keyval = 0;
    const std::string& key = shortcut.key;
    if (key == "Tab")
        keyval = GDK_KEY_Tab;
    else if (key == "Enter" || key == "Return")
        keyval = GDK_KEY_Return;
    else if (key == "Space")
        keyval = GDK_KEY_space;
    else if (key == "Delete")
        keyval = GDK_KEY_Delete;
    else if (key == "Backspace")
        keyval = GDK_KEY_BackSpace;
    else if (key == "Escape")
        keyval = GDK_KEY_Escape;
    else if (auto named = named_keyval(key))
        keyval = *named;
    else if (auto c = zub_spec::key_equivalent(key))
        keyval = gdk_unicode_to_keyval(static_cast<guint32>(*c));
    if (keyval == 0 || (keyval & 0x01000000) != 0)
        return std::nullopt; // no key of that name
    guint mods = 0;
    if (shortcut.command)
        mods |= GDK_CONTROL_MASK;
    if (shortcut.shift)
        mods |= GDK_SHIFT_MASK;
    if (shortcut.option)
        mods |= GDK_ALT_MASK;
    if (shortcut.control)
        mods |= GDK_SUPER_MASK;
    return std::make_pair(gdk_keyval_to_lower(keyval), static_cast<GdkModifierType>(mods));
}

} // namespace zub_toolkit_gtk
