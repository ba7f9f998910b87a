#pragma once

// A user command described once (label, icon, key equivalent, enabled and
// checked state, action) and shown as a button, a menu entry or a toolbar
// entry. Every form asks its own copy of the command for the current state,
// so the forms follow the signals behind it. A command belongs to the scope
// current when it is made: once that scope is gone it reads as disabled,
// unchecked and unlabelled, and choosing it does nothing.

#include <optional>
#include <string>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/menu.hpp>

namespace zub_pieces::commands {

using zub_core::element_id::ElementId;

class Command {
public:
    using Action = zub_base::SharedFunction<void()>;

    template <class T, class F>
    Command(ElementId id, T&& label, F&& action)
        : m_id(std::move(id))
        , m_label(sources::into_text(std::forward<T>(label)))
        , m_action(std::forward<F>(action))
        , m_scope(zub_reactive::Scope::current())
    {
    }

    Command icon(zub_spec::Symbol symbol) &&;
    Command icon(zub_spec::Icon icon) &&;
    Command shortcut(zub_spec::Shortcut shortcut) &&;
    template <class E>
    Command enabled(E&& enabled) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<E>(enabled));
        return std::move(*this);
    }
    // Makes it an on/off command.
    template <class E>
    Command checked(E&& checked) &&
    {
        m_checked = canvas::into_reactive<bool>(std::forward<E>(checked));
        return std::move(*this);
    }

    const ElementId& id() const { return m_id; }
    // The three reads are tracked.
    std::string label() const;
    bool is_enabled() const;
    // None for a command without a checked state.
    std::optional<bool> is_checked() const;
    // Untracked; whether the action ran.
    bool invoke() const;

    // Title, enabled state and action follow the command; no shortcut, no checked state.
    decorators::Decorated<leaves::Button> button() const;
    menus::MenuEntry menu_item() const;
    // The title is the label as it reads now and does not follow it; no shortcut.
    toolbar::ToolbarEntry toolbar_item() const;

private:
    ElementId m_id;
    sources::TextSource m_label;
    std::optional<zub_spec::Icon> m_icon;
    std::optional<zub_spec::Shortcut> m_shortcut;
    canvas::Reactive<bool> m_enabled { true };
    std::optional<canvas::Reactive<bool>> m_checked;
    Action m_action;
    zub_reactive::Scope m_scope;
};

} // namespace zub_pieces::commands
