#include <zub_pieces/dialogs/dialogs.hpp>

namespace zub_pieces::dialogs {

std::string framework_text(std::string_view key)
{
    return zub_reactive::untrack([&] { return zub_localization_ui::tr(key).format(); });
}

// ---- Handles

struct DialogHandle::State {
    std::optional<std::uint64_t> presentation; // while it waits for its answer
    bool dismissed = false;
    bool checked = false;
};

DialogHandle::DialogHandle() : m_state(std::make_shared<State>()) {}

void DialogHandle::dismiss() const
{
    m_state->dismissed = true;
    if (auto id = std::exchange(m_state->presentation, std::nullopt))
        zub_core::present::respond_presentation(*id, zub_spec::PresentResult::cancelled());
}

bool DialogHandle::showing() const { return m_state->presentation.has_value(); }

bool DialogHandle::checked() const { return m_state->checked; }

zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec)
{
    return present_spec(std::move(spec), DialogHandle());
}

zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec, DialogHandle handle)
{
    std::shared_ptr<DialogHandle::State> state = handle.m_state;
    if (state->dismissed)
        co_return zub_spec::PresentResult::cancelled();
    auto future = zub_core::present::present(std::move(spec));
    state->presentation = future.id();
    // A frame destroyed unanswered (the executor shutting down) leaves nothing to close either.
    struct Forget {
        DialogHandle::State* state;
        ~Forget() { state->presentation.reset(); }
    } forget { state.get() };
    auto result = co_await future;
    state->checked = result.checked;
    co_return result;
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
    alert.check = m_check;
    return placed({ std::move(alert) });
}

bool Confirm::map(const zub_spec::PresentResult& result)
{
    const auto* button = std::get_if<zub_spec::PresentResult::Button>(&result.value);
    return button && button->index == 1;
}

namespace {
zub_async::Task<bool> run_confirm(zub_spec::PresentSpec spec, DialogHandle handle)
{
    auto result = co_await present_spec(std::move(spec), std::move(handle));
    co_return Confirm::map(result);
}
zub_async::Task<std::optional<std::string>> run_prompt(zub_spec::PresentSpec spec, DialogHandle handle)
{
    auto result = co_await present_spec(std::move(spec), std::move(handle));
    co_return Prompt::map(result);
}
} // namespace

zub_async::Task<bool> Confirm::present() && { return run_confirm(spec(), std::move(m_handle)); }

// ---- Prompt

Prompt::Prompt(std::string title)
    : m_title(std::move(title)), m_ok(framework_text("zub_ok")), m_cancel(framework_text("zub_cancel"))
{
}

zub_spec::PresentSpec Prompt::spec() const
{
    return placed(
        { zub_spec::present::Prompt { m_title, m_placeholder, m_initial, m_ok, m_cancel, m_message, m_check } });
}

std::optional<std::string> Prompt::map(const zub_spec::PresentResult& result)
{
    if (const auto* text = std::get_if<zub_spec::PresentResult::Text>(&result.value))
        return text->text;
    return std::nullopt;
}

zub_async::Task<std::optional<std::string>> Prompt::present() && { return run_prompt(spec(), std::move(m_handle)); }

} // namespace zub_pieces::dialogs
