#include <zub_pieces/commands/commands.hpp>

#include <zub_reactive/reaction.hpp>

namespace zub_pieces::commands {

Command Command::icon(zub_spec::Symbol symbol) &&
{
    m_icon = zub_spec::Icon::symbol(symbol);
    return std::move(*this);
}

Command Command::icon(zub_spec::Icon icon) &&
{
    m_icon = std::move(icon);
    return std::move(*this);
}

Command Command::shortcut(zub_spec::Shortcut shortcut) &&
{
    m_shortcut = std::move(shortcut);
    return std::move(*this);
}

std::string Command::label() const
{
    if (!m_scope.is_alive())
        return {};
    return m_label.resolve();
}

bool Command::is_enabled() const
{
    return m_scope.is_alive() && m_enabled.get();
}

std::optional<bool> Command::is_checked() const
{
    if (!m_checked)
        return std::nullopt;
    return m_scope.is_alive() && m_checked->get();
}

bool Command::invoke() const
{
    return zub_reactive::untrack([&] {
        if (!m_scope.is_alive() || !m_enabled.get_untracked())
            return false;
        m_action();
        return true;
    });
}

decorators::Decorated<leaves::Button> Command::button() const
{
    leaves::Button button(sources::TextSource::dynamic([copy = *this] { return copy.label(); }));
    button = std::move(button)
                 .enabled([copy = *this] { return copy.is_enabled(); })
                 .action([copy = *this] { copy.invoke(); });
    if (m_icon) {
        if (const auto* symbol = std::get_if<zub_spec::Symbol>(&m_icon->value))
            button = std::move(button).icon(*symbol);
        else
            button = std::move(button).image(std::get<zub_spec::Icon::Named>(m_icon->value).name);
    }
    return decorators::Decorated(std::move(button)).id(m_id);
}

menus::MenuEntry Command::menu_item() const
{
    menus::MenuEntry entry;
    entry.title = sources::TextSource::dynamic([copy = *this] { return copy.label(); });
    entry.m_id = std::string(m_id.text());
    entry = std::move(entry)
                .enabled([copy = *this] { return copy.is_enabled(); })
                .action([copy = *this] { copy.invoke(); });
    if (m_checked)
        entry = std::move(entry).checked([copy = *this] { return copy.is_checked().value_or(false); });
    entry.m_shortcut = m_shortcut;
    entry.m_icon = m_icon;
    return entry;
}

toolbar::ToolbarEntry Command::toolbar_item() const
{
    toolbar::ToolbarEntry entry = toolbar::toolbar_button(std::string(m_id.text()), label())
                                      .enabled([copy = *this] { return copy.is_enabled(); })
                                      .action([copy = *this] { copy.invoke(); });
    if (m_checked)
        entry = std::move(entry).command_checked([copy = *this] { return copy.is_checked().value_or(false); });
    if (m_icon) {
        if (const auto* symbol = std::get_if<zub_spec::Symbol>(&m_icon->value))
            entry = std::move(entry).icon(*symbol);
        else
            entry = std::move(entry).image(std::get<zub_spec::Icon::Named>(m_icon->value).name);
    }
    return entry;
}

} // namespace zub_pieces::commands
