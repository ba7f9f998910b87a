#pragma once

// Message dialogs as plain values: an Alert with buttons that answer values
// of the caller's type, a yes-or-no Confirm and a one-line Prompt. Awaiting
// one (on the main-thread executor) describes it, presents it through the
// presentation service and maps the result; every outcome, cancelling and a
// failure to present included, is an answer. A DialogHandle lets other code
// close a dialog it did not await, and read its check box.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zub_pieces/dialogs/text.hpp>
#include <zub_spec/present.hpp>

namespace zub_pieces::dialogs {

using zub_spec::present::ButtonRole;
using zub_spec::present::PresentButton;

// An answer type for alerts whose buttons carry nothing.
struct NoAnswer {
    friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
};

// A hold on one presented dialog from outside the task that awaits it.
class DialogHandle {
public:
    DialogHandle();

    // Closes the dialog, which answers as cancelled; one not shown yet answers
    // so when it is presented, without showing. Nothing once it is answered.
    void dismiss() const;
    // Shown and not answered yet.
    bool showing() const;
    // Whether the dialog's check box was ticked when it was answered.
    bool checked() const;

private:
    friend zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec, DialogHandle handle);
    struct State;
    std::shared_ptr<State> m_state;
};

// Presents a spec and awaits its result.
zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec);
zub_async::Task<zub_spec::PresentResult> present_spec(zub_spec::PresentSpec spec, DialogHandle handle);

// What every message dialog D takes besides its texts: a check box under
// the message (the handle tells whether it was ticked) and a handle.
template <class D>
class HeldDialog {
public:
    template <class S>
    D check(S&& label) &&
    {
        m_check = text_now(std::forward<S>(label));
        return std::move(static_cast<D&>(*this));
    }
    D handle(DialogHandle handle) &&
    {
        m_handle = std::move(handle);
        return std::move(static_cast<D&>(*this));
    }
    // Shows the dialog over one view only (a tab's page), not modal on its window.
    D over(std::optional<zub_spec::NodeId> view) &&
    {
        m_over = view;
        return std::move(static_cast<D&>(*this));
    }

protected:
    zub_spec::PresentSpec placed(zub_spec::PresentSpec spec) const
    {
        spec.over = m_over;
        return spec;
    }

    std::optional<std::string> m_check;
    DialogHandle m_handle;
    std::optional<zub_spec::NodeId> m_over;
};

template <class T = NoAnswer>
class Alert : public HeldDialog<Alert<T>> {
public:
    struct Entry {
        std::string label;
        ButtonRole role = ButtonRole::Normal;
        std::optional<T> answer;
    };

    template <class S>
    explicit Alert(S&& title) : m_title(text_now(std::forward<S>(title)))
    {
    }

    template <class S>
    Alert message(S&& text) &&
    {
        m_message = text_now(std::forward<S>(text));
        return std::move(*this);
    }
    template <class S>
    Alert button(S&& label, T answer) &&
    {
        m_buttons.push_back({ text_now(std::forward<S>(label)), ButtonRole::Normal, std::move(answer) });
        return std::move(*this);
    }
    template <class S>
    Alert destructive(S&& label, T answer) &&
    {
        m_buttons.push_back({ text_now(std::forward<S>(label)), ButtonRole::Destructive, std::move(answer) });
        return std::move(*this);
    }
    template <class S>
    Alert cancel(S&& label) &&
    {
        m_buttons.push_back({ text_now(std::forward<S>(label)), ButtonRole::Cancel, std::nullopt });
        return std::move(*this);
    }
    // Carried unchanged into the description's style byte; no toolkit reads it.
    Alert option(bool on = true) &&
    {
        m_option = on;
        return std::move(*this);
    }

    // The description the alert presents.
    zub_spec::PresentSpec spec() const
    {
        zub_spec::present::Alert alert;
        alert.title = m_title;
        for (const auto& b : m_buttons)
            alert.buttons.push_back(PresentButton { b.label, b.role });
        alert.message = m_message;
        alert.style = m_option ? 1 : 0;
        alert.check = this->m_check;
        return this->placed({ std::move(alert) });
    }

    // The answer of button i; none for a cancel button, any other index or result.
    static std::optional<T> map(std::vector<std::optional<T>>& answers, const zub_spec::PresentResult& result)
    {
        const auto* button = std::get_if<zub_spec::PresentResult::Button>(&result.value);
        if (!button || button->index >= answers.size())
            return std::nullopt;
        return std::move(answers[button->index]);
    }

    zub_async::Task<std::optional<T>> present() &&
    {
        zub_spec::PresentSpec description = spec();
        std::vector<std::optional<T>> answers;
        for (auto& b : m_buttons)
            answers.push_back(std::move(b.answer));
        return run(std::move(description), std::move(answers), std::move(this->m_handle));
    }
    zub_async::Task<std::optional<T>> into_future() && { return std::move(*this).present(); }

private:
    // Everything the future needs lives in its own frame.
    static zub_async::Task<std::optional<T>> run(zub_spec::PresentSpec description, std::vector<std::optional<T>> answers,
                                                 DialogHandle handle)
    {
        auto result = co_await present_spec(std::move(description), std::move(handle));
        co_return map(answers, result);
    }

    std::string m_title;
    std::vector<Entry> m_buttons;
    std::optional<std::string> m_message;
    bool m_option = false;
};

template <class T = NoAnswer, class S>
Alert<T> alert(S&& title)
{
    return Alert<T>(std::forward<S>(title));
}

class Confirm : public HeldDialog<Confirm> {
public:
    explicit Confirm(std::string title);

    template <class S>
    Confirm message(S&& text) &&
    {
        m_message = text_now(std::forward<S>(text));
        return std::move(*this);
    }
    template <class S>
    Confirm confirm_label(S&& text) &&
    {
        m_confirm = text_now(std::forward<S>(text));
        return std::move(*this);
    }
    Confirm destructive() &&
    {
        m_destructive = true;
        return std::move(*this);
    }

    // Cancel first, the confirming button second.
    zub_spec::PresentSpec spec() const;
    // True exactly for the confirming button (index 1).
    static bool map(const zub_spec::PresentResult& result);

    zub_async::Task<bool> present() &&;
    zub_async::Task<bool> into_future() && { return std::move(*this).present(); }

private:
    std::string m_title;
    std::string m_confirm;
    std::string m_cancel;
    std::optional<std::string> m_message;
    bool m_destructive = false;
};

template <class S>
Confirm confirm(S&& title)
{
    return Confirm(text_now(std::forward<S>(title)));
}

class Prompt : public HeldDialog<Prompt> {
public:
    explicit Prompt(std::string title);

    template <class S>
    Prompt initial(S&& text) &&
    {
        m_initial = text_now(std::forward<S>(text));
        return std::move(*this);
    }
    template <class S>
    Prompt message(S&& text) &&
    {
        m_message = text_now(std::forward<S>(text));
        return std::move(*this);
    }

    zub_spec::PresentSpec spec() const;
    // The entered text, also an empty one; none for anything else.
    static std::optional<std::string> map(const zub_spec::PresentResult& result);

    zub_async::Task<std::optional<std::string>> present() &&;
    zub_async::Task<std::optional<std::string>> into_future() && { return std::move(*this).present(); }

private:
    std::string m_title;
    std::string m_placeholder;
    std::string m_initial;
    std::string m_ok;
    std::string m_cancel;
    std::optional<std::string> m_message;
};

template <class S>
Prompt prompt(S&& title)
{
    return Prompt(text_now(std::forward<S>(title)));
}

} // namespace zub_pieces::dialogs
