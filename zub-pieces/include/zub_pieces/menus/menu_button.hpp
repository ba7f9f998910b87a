#pragma once

// A button that opens a menu. The toolkit either shows its native button
// menu from the provider the button installs, or reports a menu request, for
// which the composed popup opens.

#include <type_traits>
#include <utility>
#include <vector>

#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/menus/menus.hpp>

namespace zub_pieces::menus {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

// A fixed list of entries, or a callback answering them (asked, and
// tracked, on every opening).
template <class A>
MenuSource into_menu_source(A&& content)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, MenuSource>) {
        return std::forward<A>(content);
    } else if constexpr (std::is_same_v<D, std::vector<MenuEntry>>) {
        return MenuSource { std::forward<A>(content) };
    } else {
        static_assert(std::is_invocable_r_v<std::vector<MenuEntry>, D&>,
                      "menu content is a list of entries or a callback that returns them");
        return MenuSource { MenuSource::Derived(std::forward<A>(content)) };
    }
}

class MenuButton {
public:
    MenuButton(leaves::Button button, MenuSource menu) : m_button(std::move(button)), m_menu(std::move(menu)) {}

    template <class S>
    MenuButton icon(S&& symbol) &&
    {
        m_button = std::move(m_button).icon(std::forward<S>(symbol));
        return std::move(*this);
    }
    // One source for the button's state and the menu's.
    template <class E>
    MenuButton enabled(E&& state) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<E>(state));
        m_button = std::move(m_button).enabled(m_enabled);
        return std::move(*this);
    }
    MenuButton compact() &&
    {
        m_button = std::move(m_button).compact();
        return std::move(*this);
    }
    MenuButton style(zub_spec::props::ButtonStyleSpec spec) &&
    {
        m_button = std::move(m_button).style(spec);
        return std::move(*this);
    }
    MenuButton icon_only(bool on = true) &&
    {
        m_button = std::move(m_button).icon_only(on);
        return std::move(*this);
    }

    // Answers the inner button's node.
    RNode build(BuildCx& cx) &&;

private:
    leaves::Button m_button;
    MenuSource m_menu;
    canvas::Reactive<bool> m_enabled { true };
};

template <class T, class C>
MenuButton menu_button(T&& title, C&& content)
{
    return MenuButton(leaves::button(std::forward<T>(title)), into_menu_source(std::forward<C>(content)));
}

} // namespace zub_pieces::menus
