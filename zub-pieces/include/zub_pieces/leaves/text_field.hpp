#pragma once

// The single-line text input, bound both ways to a text binding (a text
// Signal, or an application binding such as the address field's). Every
// keystroke is a preview write; Return and focus loss commit what was typed
// since the last commit; a field whose scope goes away with text still
// uncommitted hands it to the binding's teardown write once. The model's
// value comes back to the field marked as an echo when it is exactly the
// user's own last edit, and a toolkit leaves the view alone for an echo; so
// does it for its own text sets, which it never reports back as typing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/trigger.hpp>
#include <zub_spec/input.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::leaves {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using ContentType = zub_spec::InputTraits::ContentType;

namespace detail {

// The binding's operations, erased so that one build serves every binding.
struct TextBindingOps {
    zub_base::SharedFunction<std::string()> peek;
    zub_base::SharedFunction<std::string()> read;
    zub_base::SharedFunction<void(std::string)> write_preview;
    zub_base::SharedFunction<void(std::string)> write_commit;
    zub_base::SharedFunction<void(std::string)> write_teardown;
};

struct TextFieldSpec {
    TextBindingOps binding;
    std::optional<sources::TextSource> placeholder;
    std::optional<std::uint32_t> max_length;
    canvas::Reactive<bool> secure { false };
    canvas::Reactive<bool> read_only { false };
    canvas::Reactive<bool> enabled { true };
    std::uint8_t input_hint = 0;
    ContentType content_type = ContentType::None;
    zub_base::SharedFunction<void()> on_submit;
    std::optional<zub_reactive::Trigger> select_trigger;
    zub_base::SharedFunction<zub_spec::props::TextSelection()> select_range;
    zub_base::SharedFunction<void(zub_spec::props::TextSelection)> on_selection;
};

RNode build_text_field(BuildCx& cx, TextFieldSpec spec);

// The range a toolkit's selection report carries ("start,end"), if it reads as one.
std::optional<zub_spec::props::TextSelection> parse_selection_report(std::string_view text);

// The text cut after its first `max_length` characters (Unicode scalar values).
std::string limit_characters(std::string text, std::uint32_t max_length);

} // namespace detail

template <zub_reactive::Binding<std::string> B>
class TextField {
public:
    explicit TextField(B binding) : m_binding(std::move(binding)) {}

    // A string, a text signal, a callback or a localized text.
    template <class T>
    TextField placeholder(T&& text) &&
    {
        m_spec.placeholder = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    // Each of the three flags is fixed, a signal or a callback.
    template <class F>
    TextField secure(F&& flag) &&
    {
        m_spec.secure = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }
    template <class F>
    TextField read_only(F&& flag) &&
    {
        m_spec.read_only = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }
    template <class F>
    TextField enabled(F&& flag) &&
    {
        m_spec.enabled = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }
    // The most characters the field accepts; longer input is cut at once.
    TextField max_length(std::uint32_t count) &&
    {
        m_spec.max_length = count;
        return std::move(*this);
    }
    // Passed to the toolkit unchanged.
    TextField input_hint(std::uint8_t hint) &&
    {
        m_spec.input_hint = hint;
        return std::move(*this);
    }
    TextField content_type(ContentType type) &&
    {
        m_spec.content_type = type;
        return std::move(*this);
    }
    // Runs after each Return, also when nothing was left to commit.
    template <class F>
    TextField on_submit(F&& callback) &&
    {
        m_spec.on_submit = zub_base::SharedFunction<void()>(std::forward<F>(callback));
        return std::move(*this);
    }
    // Each notification of `trigger` selects the character range `range`
    // answers (a pair of offsets in either order), limited to the text, at
    // the end of that turn.
    template <class F>
    TextField select(zub_reactive::Trigger trigger, F&& range) &&
    {
        m_spec.select_trigger = trigger;
        m_spec.select_range = [f = std::decay_t<F>(std::forward<F>(range))]() mutable {
            auto [a, b] = f();
            std::size_t start = static_cast<std::size_t>(a);
            std::size_t end = static_cast<std::size_t>(b);
            return zub_spec::props::TextSelection { std::min(start, end), std::max(start, end) };
        };
        return std::move(*this);
    }

    // Told the selection (ascending character offsets, equal for a caret)
    // each time the user or the toolkit moves it.
    template <class F>
    TextField on_selection(F&& callback) &&
    {
        m_spec.on_selection = zub_base::SharedFunction<void(zub_spec::props::TextSelection)>(std::forward<F>(callback));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        m_spec.binding = detail::TextBindingOps {
            [b = m_binding] { return std::string(b.peek()); },
            [b = m_binding] { return std::string(b.read()); },
            [b = m_binding](std::string text) { b.write_preview(std::move(text)); },
            [b = m_binding](std::string text) { b.write_commit(std::move(text)); },
            [b = m_binding](std::string text) { b.write_teardown(std::move(text)); },
        };
        return detail::build_text_field(cx, std::move(m_spec));
    }

private:
    B m_binding;
    detail::TextFieldSpec m_spec;
};

template <class B>
TextField<std::remove_cvref_t<B>> text_field(B&& binding)
{
    return TextField<std::remove_cvref_t<B>>(std::forward<B>(binding));
}

} // namespace zub_pieces::leaves
