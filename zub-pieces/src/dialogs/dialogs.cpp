#include <zub_pieces/dialogs/dialogs.hpp>

namespace zub_pieces::dialogs {

std::string framework_text(std::string_view key)
{
    return zub_reactive::untrack([&] { return zub_localization_ui::tr(key).format(); });
}

zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec)
{
    auto future = zub_core::present::present(std::move(spec));
    co_return co_await future;
}

// ---- Confirm

Confirm::Confirm(std::string title)
    : m_title(std::move(title)), m_confirm(framework_text("zub_ok")), m_cancel(framework_text("zub_cancel"))
{
}

zub_spec::PresentSpec Confirm::spec() const
{
    zub_spec::present::Alert alert;
    alert.title = m_title;
    alert.buttons.push_back(PresentButton { m_cancel, ButtonRole::Cancel });
    alert.buttons.push_back(PresentButton { m_confirm, m_destructive ? ButtonRole::Destructive : ButtonRole::Normal });
    alert.message = m_message;
    return { std::move(alert) };
}

bool Confirm::map(const zub_spec::PresentResult& result)
{
    const auto* button = std::get_if<zub_spec::PresentResult::Button>(&result.value);
    return button && button->index == 1;
}

namespace {
zub_async::Task<bool> run_confirm(zub_spec::PresentSpec spec)
{
    auto result = co_await present_spec(std::move(spec));
    co_return Confirm::map(result);
}
zub_async::Task<std::optional<std::string>> run_prompt(zub_spec::PresentSpec spec)
{
    auto result = co_await present_spec(std::move(spec));
    co_return Prompt::map(result);
}
} // namespace

zub_async::Task<bool> Confirm::present() && { return run_confirm(spec()); }

// ---- Prompt

Prompt::Prompt(std::string title)
    : m_title(std::move(title)), m_ok(framework_text("zub_ok")), m_cancel(framework_text("zub_cancel"))
{
}

zub_spec::PresentSpec Prompt::spec() const
{
    return { zub_spec::present::Prompt { m_title, m_placeholder, m_initial, m_ok, m_cancel, m_message } };
}

std::optional<std::string> Prompt::map(const zub_spec::PresentResult& result)
{
    if (const auto* text = std::get_if<zub_spec::PresentResult::Text>(&result.value))
        return text->text;
    return std::nullopt;
}

zub_async::Task<std::optional<std::string>> Prompt::present() && { return run_prompt(spec()); }

} // namespace zub_pieces::dialogs
