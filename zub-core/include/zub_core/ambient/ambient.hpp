#pragma once

// Per-window values that pieces adapt to without being told: the window's
// size class and its safe area, kept as signals so that a window resized
// past a threshold rebuilds exactly the parts that read the class. A window
// is named by its root node; the primary window is the tree's root node.

#include <concepts>
#include <optional>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/size_class.hpp>

namespace zub_core::ambient {

using tree::RNode;
using zub_geometry::Insets;
using zub_spec::SizeClass;

// One window's signals, created in the root reactive scope so that they
// outlive whatever piece first asked for them.
struct WindowAmbient {
    // What pieces read; none until the first report.
    zub_reactive::Signal<std::optional<SizeClass>> effective;
    // The last reported class, in force or not.
    zub_reactive::Signal<std::optional<SizeClass>> reported;
    // A forced class is in force: reports only update `reported`.
    zub_reactive::Signal<bool> overridden;
    zub_reactive::Signal<Insets> safe_area;
};

RNode primary_root();

std::optional<SizeClass> size_class();
std::optional<SizeClass> window_size_class(RNode window);
std::optional<SizeClass> window_size_class_untracked(RNode window);
// The class of a window of that size, its keyboard overlap counted into the height.
SizeClass resized_size_class(RNode window, double width, double height);
void set_window_size_class(RNode window, SizeClass size_class);
void set_size_class(SizeClass size_class);
// For automation: forces a class on the primary window until it is restored.
void override_size_class(SizeClass size_class);
void restore_reported_size_class();

Insets safe_area();
Insets window_safe_area(RNode window);
void set_safe_area(Insets insets);
void set_window_safe_area(RNode window, Insets insets);
// Insets reported before any window ambient existed; the next ambient created takes them.
void seed_safe_area(Insets insets);
// The seed when there is one (it is used up), else ZUB_SAFE_AREA_TOP on top
// when it is a finite number, else zeros.
Insets initial_safe_area();

// The height an on-screen keyboard covers on a window of exactly that size;
// `window` is all bits set for a report that names no window.
void note_keyboard_overlap(zub_spec::NodeId window, double width, double height, double overlap);

void forget_window(RNode window);
void reset_ambient();

// What a window's content is made from: its application object.
template <class T>
using ContentFn = zub_base::UniqueFunction<build::AnyPiece(const T&)>;

// The framework's interface of per-window application objects: made in the
// current scope, found for the focused window, and a piece that makes one,
// provides it to its scope and builds the content from it.
template <class T>
concept Ambient = std::copy_constructible<T> && requires(ContentFn<T> content) {
    {
        T::create()
    } -> std::same_as<T>;
    {
        T::focused()
    } -> std::same_as<std::optional<T>>;
    {
        T::scoped(std::move(content))
    } -> std::same_as<build::AnyPiece>;
};

// Builds the piece inside a new child of the current scope in which the value
// is provided: everything built inside finds it as its nearest context value.
template <std::copy_constructible T>
build::AnyPiece with_environment(T value, build::AnyPiece piece)
{
    return build::AnyPiece(
        build::PieceFn([value = std::move(value), piece = std::move(piece)](build::BuildCx& cx) mutable {
            zub_reactive::Scope inner = zub_reactive::Scope::current().create_child();
            inner.provide(value);
            return inner.enter([&] { return build::build(std::move(piece), cx); });
        }));
}

// The nearest application object provided in the current reactive scope or above.
template <Ambient T>
std::optional<T> environment()
{
    return zub_reactive::Scope::current().use_context<T>();
}

// What the ambient needs of the thread's tree and of the toolbar service.
// Until the engine installs them, each answers as on a thread with no tree.
struct Seams {
    // The installed tree's `root_node` asked through `with_tree`; none when
    // the thread has no tree.
    zub_base::SharedFunction<std::optional<RNode>()> root_node;
    // The same only when the tree is installed and not borrowed right now.
    zub_base::SharedFunction<std::optional<RNode>()> root_node_if_free;
    // `layout_if_needed` through `with_tree`.
    zub_base::SharedFunction<void()> layout_now;
    // The window being built (the toolbar service's current window).
    zub_base::SharedFunction<std::optional<RNode>()> current_window;
};
// Replaces this thread's seams; empty members answer neutrally.
void install_seams(Seams seams);

} // namespace zub_core::ambient
