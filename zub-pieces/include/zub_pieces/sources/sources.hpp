#pragma once

// The values a piece's setters take, after conversion: texts and fractions
// that are fixed or computed, focus bindings and picker options, and the one
// binding step every leaf uses to keep a node property current. A fixed
// value costs nothing after the build; a computed one is read untracked for
// the properties and then followed by a reaction that patches the node only
// when the value changed.

#include <any>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::sources {

using zub_core::tree::RNode;

// Turns a new value into the boxed patch record of the node's kind.
using TextPatchMaker = zub_base::SharedFunction<std::any(std::string)>;

class TextSource {
public:
    using Callback = zub_base::SharedFunction<std::string()>;

    TextSource() = default;
    static TextSource fixed(std::string text) { return TextSource(std::move(text)); }
    static TextSource dynamic(Callback callback) { return TextSource(std::move(callback)); }

    bool is_dynamic() const { return static_cast<bool>(m_callback); }
    const Callback& callback() const { return m_callback; }

    // The current text for a property record, read with tracking off.
    std::string initial() const;
    // The current text, the running reaction depending on what it reads.
    std::string resolve() const;
    // A computed text patches `node` through `make_patch` whenever it changes;
    // a fixed one binds nothing (its text is in the properties already).
    void bind_to(RNode node, TextPatchMaker make_patch, bool remeasure) &&;

private:
    explicit TextSource(std::string text) : m_text(std::move(text)) {}
    explicit TextSource(Callback callback) : m_callback(std::move(callback)) {}

    std::string m_text;
    Callback m_callback;
};

// Texts: a string, a text signal (tracked), a callback returning a string,
// a localized text (formatted in the current locale on every read), or a
// TextSource as it is.
template <class A>
TextSource into_text(A&& input)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::same_as<D, TextSource>) {
        return std::forward<A>(input);
    } else if constexpr (std::same_as<D, zub_localization_ui::LocalizedText>) {
        return TextSource::dynamic([text = D(std::forward<A>(input))] { return text.format(); });
    } else if constexpr (std::same_as<D, zub_reactive::Signal<std::string>>) {
        return TextSource::dynamic([signal = input] { return signal.get(); });
    } else if constexpr (std::is_convertible_v<A, std::string_view>) {
        return TextSource::fixed(std::string(std::string_view(input)));
    } else {
        static_assert(std::is_invocable_r_v<std::string, D&>, "a text is a string, a signal, a callback or a localized text");
        return TextSource::dynamic([f = D(std::forward<A>(input))]() mutable { return std::string(f()); });
    }
}

// A fraction of work, meant to lie in 0 … 1.
class FractionSource {
public:
    using Callback = zub_base::SharedFunction<double()>;

    FractionSource(double value) : m_value(value) {}
    static FractionSource dynamic(Callback callback)
    {
        FractionSource source(0.0);
        source.m_callback = std::move(callback);
        return source;
    }

    bool is_dynamic() const { return static_cast<bool>(m_callback); }
    // Read with tracking off, limited to 0 … 1; a NaN stays NaN.
    double initial() const;
    // A computed fraction sends each changed, limited value as a progress value.
    void bind_to(RNode node) &&;

private:
    double m_value = 0;
    Callback m_callback;
};

// 0 below 0, 1 above 1; a NaN passes.
double clamp_fraction(double value);

template <class A>
FractionSource into_fraction(A&& input)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::same_as<D, FractionSource>) {
        return std::forward<A>(input);
    } else if constexpr (std::same_as<D, zub_reactive::Signal<double>>) {
        return FractionSource::dynamic([signal = input] { return signal.get(); });
    } else if constexpr (std::is_arithmetic_v<D>) {
        return FractionSource(static_cast<double>(input));
    } else {
        static_assert(std::is_invocable_r_v<double, D&>, "a fraction is a number, a signal or a callback");
        return FractionSource::dynamic([f = D(std::forward<A>(input))]() mutable { return static_cast<double>(f()); });
    }
}

// What the focus modifier consumes: a getter (tracked) and a setter.
struct FocusBinding {
    zub_base::UniqueFunction<bool()> get;
    zub_base::UniqueFunction<void(bool)> set;
};

inline FocusBinding into_focus_binding(zub_reactive::Signal<bool> signal)
{
    return FocusBinding { [signal] { return signal.get(); }, [signal](bool focused) { signal.set(focused); } };
}

} // namespace zub_pieces::sources
