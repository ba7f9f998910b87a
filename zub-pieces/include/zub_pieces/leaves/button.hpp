#pragma once

// The push button: a title, an optional icon, a style or a tint colour, an
// enabled and a selected state and an action, each of which but the action
// may follow signals. A press runs the action only while the button is enabled.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/resource.hpp>

namespace zub_pieces::leaves {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

class Button {
public:
    using Action = zub_base::SharedFunction<void()>;
    using IconFn = zub_base::SharedFunction<std::optional<zub_spec::Icon>()>;

    explicit Button(sources::TextSource title) : m_title(std::move(title)) {}

    // A fixed symbol, or a callback answering a symbol, an icon or none.
    template <class S>
    Button icon(S&& symbol) &&
    {
        using D = std::remove_cvref_t<S>;
        if constexpr (std::is_invocable_v<D&>) {
            m_icon.reset();
            m_icon_fn = IconFn([f = D(std::forward<S>(symbol))]() mutable -> std::optional<zub_spec::Icon> {
                return as_icon(f());
            });
        } else {
            m_icon_fn = nullptr;
            m_icon = as_icon(std::forward<S>(symbol));
        }
        return std::move(*this);
    }
    Button image(std::string name) &&;
    Button image(const zub_spec::resource::VectorName& name) &&;
    template <class F>
    Button action(F&& action) &&
    {
        m_action = Action(std::forward<F>(action));
        return std::move(*this);
    }
    template <class E>
    Button enabled(E&& enabled) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<E>(enabled));
        return std::move(*this);
    }
    template <class E>
    Button selected(E&& selected) &&
    {
        m_selected = canvas::into_reactive<bool>(std::forward<E>(selected));
        return std::move(*this);
    }
    // Compact, except that a borderless button stays borderless.
    Button compact() &&;
    // Drawn tinted with this colour (fixed, a signal or a callback), whatever the style.
    template <class C>
    Button tint(C&& color) &&
    {
        m_tint = canvas::into_reactive<zub_geometry::Color>(std::forward<C>(color));
        return std::move(*this);
    }
    Button style(zub_spec::props::ButtonStyleSpec style) &&;
    // The icon alone; the title becomes the tooltip and the accessibility label.
    Button icon_only(bool on = true) &&;

    RNode build(BuildCx& cx) &&;

private:
    static std::optional<zub_spec::Icon> as_icon(zub_spec::Symbol symbol) { return zub_spec::Icon::symbol(symbol); }
    static std::optional<zub_spec::Icon> as_icon(zub_spec::Icon icon) { return icon; }
    static std::optional<zub_spec::Icon> as_icon(std::optional<zub_spec::Icon> icon) { return icon; }

    sources::TextSource m_title;
    std::optional<canvas::Reactive<zub_geometry::Color>> m_tint;
    zub_spec::props::ButtonStyleSpec m_style {};
    std::optional<zub_spec::Icon> m_icon;
    IconFn m_icon_fn;
    Action m_action;
    canvas::Reactive<bool> m_enabled { true };
    canvas::Reactive<bool> m_selected { false };
    bool m_icon_only = false;
};

template <class T>
Button button(T&& title)
{
    return Button(sources::into_text(std::forward<T>(title)));
}

} // namespace zub_pieces::leaves
