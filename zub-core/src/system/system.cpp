#include <zub_core/system/system.hpp>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_core/testing/switches.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/scope.hpp>

#include "system/motion.hpp"
#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core {

namespace {

using zub_geometry::Color;
using zub_reactive::Scope;
using zub_reactive::Signal;

bool thread_reduce_motion();

struct State {
    State() { testing::install_reduce_motion_flag(&thread_reduce_motion); }
    std::optional<Scope> home;
    std::optional<Signal<bool>> dark;
    std::optional<Signal<SystemPalette>> palette;
    std::optional<Signal<bool>> reduce_motion;
    bool reported_reduce_motion = false;
    std::optional<LayoutDirection> direction;
    std::optional<zub_spec::Modifiers> modifier_override;
};

using ThreadState = detail::ThreadState<State>;

State& state() { return ThreadState::get("zub_core::system"); }

bool thread_reduce_motion()
{
    State* s = ThreadState::peek();
    return s && s->reported_reduce_motion;
}

// The signals live in a scope nobody disposes.
Scope home()
{
    auto& slot = state().home;
    if (!slot)
        slot = Scope::detached();
    return *slot;
}

constexpr Color from_hex(std::uint32_t rgb)
{
    return Color::rgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

std::optional<SystemPalette> palette_from_tree()
{
    return tree::try_with_tree([](tree::TreeOps& t) {
        SystemPalette palette;
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = t.system_color(static_cast<zub_spec::SystemColor>(i));
        return palette;
    });
}

Signal<SystemPalette> palette_signal()
{
    if (!state().palette) {
        SystemPalette initial = read_system_palette();
        state().palette = Signal<SystemPalette>::new_in(home(), initial);
    }
    return *state().palette;
}

bool motion_in_force() { return testing::forced_reduce_motion() || state().reported_reduce_motion; }

} // namespace

bool dark_mode() { return dark_signal().get(); }

zub_reactive::Signal<bool> dark_signal()
{
    if (!state().dark) {
        bool dark = tree::with_tree([](tree::TreeOps& t) { return t.dark_mode(); });
        state().dark = Signal<bool>::new_in(home(), dark);
    }
    return *state().dark;
}

zub_geometry::Color system_color(zub_spec::SystemColor color)
{
    return palette_signal().get()[static_cast<std::size_t>(color)];
}

SystemPalette read_system_palette() { return palette_from_tree().value_or(fallback_palette()); }

SystemPalette fallback_palette()
{
    return { from_hex(0x0A66FF), from_hex(0x1D1D1F), from_hex(0x6E6E73), from_hex(0xFFFFFF), from_hex(0xF3F2F7) };
}

bool reduce_motion() { return reduce_motion_signal().get(); }

bool reduce_motion_now()
{
    State* s = ThreadState::peek();
    return testing::forced_reduce_motion() || (s && s->reported_reduce_motion);
}

zub_reactive::Signal<bool> reduce_motion_signal()
{
    if (!state().reduce_motion)
        state().reduce_motion = Signal<bool>::new_in(home(), motion_in_force());
    return *state().reduce_motion;
}

void note_appearance_changed()
{
    std::optional<bool> dark = tree::try_with_tree([](tree::TreeOps& t) { return t.dark_mode(); });
    if (!dark)
        return;
    if (state().dark)
        state().dark->set_if_changed(*dark);
    else
        state().dark = Signal<bool>::new_in(home(), *dark);
    if (state().palette)
        state().palette->set(read_system_palette());
}

void note_motion_changed()
{
    std::optional<bool> reduce = tree::try_with_tree([](tree::TreeOps& t) { return t.reduce_motion(); });
    if (!reduce)
        return;
    detail::store_reduce_motion(*reduce);
}

void note_text_size_changed()
{
    tree::try_with_tree([](tree::TreeOps& t) {
        t.invalidate_all_measurements();
        t.layout_if_needed();
    });
}

void init_palette()
{
    if (tree::has_tree())
        static_cast<void>(palette_signal());
}

void set_appearance(zub_spec::Appearance appearance)
{
    tree::with_tree([appearance](tree::TreeOps& t) { t.set_appearance(appearance); });
    note_appearance_changed();
}

void set_app_badge(const zub_spec::Badge& badge)
{
    tree::with_tree([&](tree::TreeOps& t) { t.set_app_badge(badge); });
}

LayoutDirection layout_direction()
{
    auto& direction = state().direction;
    if (!direction) {
        auto locale = zub_base::env::get_unicode("ZUB_LOCALE");
        direction = locale ? direction_of_locale(*locale) : LayoutDirection::LeftToRight;
    }
    return *direction;
}

bool is_rtl() { return layout_direction() == LayoutDirection::RightToLeft; }

void set_layout_direction(LayoutDirection direction) { state().direction = direction; }

LayoutDirection direction_of_locale(std::string_view locale)
{
    std::string language = zub_base::ascii::lower(locale.substr(0, locale.find_first_of("_-")));
    if (language.size() != 2)
        return LayoutDirection::LeftToRight;
    for (std::string_view rtl : { "ar", "he", "iw", "fa", "ur", "ps", "sd", "ug", "yi", "dv", "ku" }) {
        if (language == rtl)
            return LayoutDirection::RightToLeft;
    }
    return LayoutDirection::LeftToRight;
}

zub_spec::Modifiers modifiers()
{
    if (auto held = state().modifier_override)
        return *held;
    return tree::with_tree([](tree::TreeOps& t) { return t.modifiers(); });
}

void set_modifier_override(std::optional<zub_spec::Modifiers> value) { state().modifier_override = value; }

std::string decorate_window_title(std::string_view title) { return std::string(title); }

namespace detail {

void store_reduce_motion(bool reduce)
{
    State& s = state();
    s.reported_reduce_motion = reduce;
    if (s.reduce_motion)
        s.reduce_motion->set_if_changed(motion_in_force());
}

} // namespace detail

} // namespace zub_core

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(system, System, {
    .note_appearance_changed = note_appearance_changed,
    .init_palette = init_palette,
    .reduce_motion_now = reduce_motion_now,
    .is_rtl = is_rtl,
    .set_rtl = [](bool rtl) {
        set_layout_direction(rtl ? LayoutDirection::RightToLeft : LayoutDirection::LeftToRight);
    },
    .set_reduce_motion = detail::store_reduce_motion,
});
