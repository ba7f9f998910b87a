#include <zub_core/ambient/ambient.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/env.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/tree/access.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::ambient {

namespace {

constexpr std::string_view MODULE = "zub_core::ambient";

struct KeyboardEntry {
    // None: a report that named no window.
    std::optional<RNode> window;
    double width = 0;
    double height = 0;
    double overlap = 0;
};

struct State {
    // At most one entry per window, in creation order.
    std::vector<std::pair<RNode, WindowAmbient>> windows;
    std::vector<KeyboardEntry> keyboard;
    std::optional<Insets> seed;
    Seams seams;
};

using ThreadState = detail::ThreadState<State>;

State& state() { return ThreadState::get(MODULE); }

// The seams are copied out before they are called, so that one may reinstall them.
Seams seams() { return state().seams; }

std::optional<RNode> tree_root()
{
    auto hook = seams().root_node;
    return hook ? hook() : std::nullopt;
}

std::optional<RNode> current_window()
{
    auto hook = seams().current_window;
    return hook ? hook() : std::nullopt;
}

void layout_now()
{
    if (auto hook = seams().layout_now)
        hook();
}

WindowAmbient ambient_of(RNode window)
{
    {
        State& s = state();
        for (const auto& [root, ambient] : s.windows)
            if (root == window)
                return ambient;
    }
    using zub_reactive::Scope;
    using zub_reactive::Signal;
    Scope root = Scope::root();
    WindowAmbient created {
        Signal<std::optional<SizeClass>>::new_in(root, std::nullopt),
        Signal<std::optional<SizeClass>>::new_in(root, std::nullopt),
        Signal<bool>::new_in(root, false),
        Signal<Insets>::new_in(root, initial_safe_area()),
    };
    state().windows.emplace_back(window, created);
    return created;
}

// The window being built, else the primary window.
RNode reading_window()
{
    if (std::optional<RNode> window = current_window())
        return *window;
    return primary_root();
}

// Writes `effective` unless it holds the class already, and lays out at once
// so that pieces that switch on the class are rebuilt before the window is drawn.
void put_in_force(const WindowAmbient& ambient, SizeClass size_class)
{
    if (ambient.effective.get_untracked() == size_class)
        return;
    ambient.effective.set(size_class);
    layout_now();
}

// The grammar of a 64-bit float literal: an optional sign, digits with an
// optional fraction and exponent.
std::optional<double> parse_float(std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

RNode primary_root()
{
    std::optional<RNode> root = tree_root();
    if (!root)
        zub_base::fatal(MODULE, "zub: no tree installed on this thread");
    return *root;
}

std::optional<SizeClass> size_class()
{
    // The one reader that answers none rather than stopping once the thread's state is gone.
    if (!ThreadState::get_or_null())
        return std::nullopt;
    std::optional<RNode> window = current_window();
    if (!window)
        window = tree_root();
    if (!window)
        return std::nullopt;
    return window_size_class(*window);
}

std::optional<SizeClass> window_size_class(RNode window) { return ambient_of(window).effective.get(); }

std::optional<SizeClass> window_size_class_untracked(RNode window)
{
    return ambient_of(window).effective.get_untracked();
}

SizeClass resized_size_class(RNode window, double width, double height)
{
    auto free_root = seams().root_node_if_free;
    std::optional<RNode> primary = free_root ? free_root() : std::nullopt;
    bool is_primary = primary && *primary == window;
    double overlap = 0;
    for (const KeyboardEntry& entry : state().keyboard) {
        bool names_window = is_primary ? (!entry.window || *entry.window == window) : entry.window == window;
        if (names_window && entry.width == width && entry.height == height) {
            overlap = entry.overlap;
            break;
        }
    }
    return SizeClass::for_content(width, height + overlap);
}

void set_window_size_class(RNode window, SizeClass size_class)
{
    WindowAmbient ambient = ambient_of(window);
    ambient.reported.set_if_changed(size_class);
    if (ambient.overridden.get_untracked())
        return;
    put_in_force(ambient, size_class);
}

void set_size_class(SizeClass size_class) { set_window_size_class(primary_root(), size_class); }

void override_size_class(SizeClass size_class)
{
    WindowAmbient ambient = ambient_of(primary_root());
    ambient.overridden.set_if_changed(true);
    put_in_force(ambient, size_class);
}

void restore_reported_size_class()
{
    WindowAmbient ambient = ambient_of(primary_root());
    ambient.overridden.set_if_changed(false);
    std::optional<SizeClass> reported = ambient.reported.get_untracked();
    if (!reported)
        return;
    put_in_force(ambient, *reported);
}

Insets safe_area() { return window_safe_area(reading_window()); }

Insets window_safe_area(RNode window) { return ambient_of(window).safe_area.get(); }

void set_safe_area(Insets insets) { set_window_safe_area(primary_root(), insets); }

void set_window_safe_area(RNode window, Insets insets) { ambient_of(window).safe_area.set_if_changed(insets); }

void seed_safe_area(Insets insets) { state().seed = insets; }

Insets initial_safe_area()
{
    if (std::optional<Insets> seed = std::exchange(state().seed, std::nullopt))
        return *seed;
    Insets insets;
    if (std::optional<std::string> text = zub_base::env::get_unicode("ZUB_SAFE_AREA_TOP")) {
        // A NaN or infinite inset would poison every layout that adds it.
        std::optional<double> top = parse_float(*text);
        if (top && std::isfinite(*top))
            insets.top = *top;
    }
    return insets;
}

void note_keyboard_overlap(zub_spec::NodeId window, double width, double height, double overlap)
{
    std::optional<RNode> key;
    if (!window.is_none())
        key = RNode::from_id(window);
    auto& keyboard = state().keyboard;
    std::erase_if(keyboard, [&](const KeyboardEntry& entry) { return entry.window == key; });
    if (overlap > 0)
        keyboard.push_back({ key, width, height, overlap });
}

void forget_window(RNode window)
{
    State& s = state();
    std::erase_if(s.windows, [&](const auto& entry) { return entry.first == window; });
    std::erase_if(s.keyboard, [&](const KeyboardEntry& entry) { return entry.window == window; });
}

void reset_ambient()
{
    State& s = state();
    s.windows.clear();
    s.keyboard.clear();
}

void install_seams(Seams seams)
{
    std::swap(state().seams, seams);
}

} // namespace zub_core::ambient

// What the window ambient asks of the tree, installed each time a tree is.
ZUB_TREE_HANDLERS(ambient, Ambient, {
    .tree_installed = [] {
        using tree::TreeOps;
        ambient::Seams hooks;
        hooks.root_node = []() -> std::optional<tree::RNode> {
            if (!tree::has_tree())
                return std::nullopt;
            return tree::with_tree([](TreeOps& tree) { return tree.root_node(); });
        };
        hooks.root_node_if_free = [] {
            return tree::with_tree_if_free([](TreeOps& tree) { return tree.root_node(); });
        };
        hooks.layout_now = [] { tree::with_tree([](TreeOps& tree) { tree.layout_if_needed(); }); };
        hooks.current_window = [] { return tree::seams::window_being_built(); };
        ambient::install_seams(std::move(hooks));
    },
    .reset_ambient = ambient::reset_ambient,
});
