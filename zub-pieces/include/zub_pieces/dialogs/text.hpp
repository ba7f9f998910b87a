#pragma once

// Dialog texts are read once, when the builder method is called, without
// dependency tracking; later changes of their source never reach the dialog.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::dialogs {

template <class T>
std::string text_now(T&& source)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_convertible_v<T&&, std::string_view>) {
        return std::string(std::string_view(source));
    } else if constexpr (std::same_as<D, zub_localization_ui::LocalizedText>) {
        return zub_reactive::untrack([&] { return source.format(); });
    } else if constexpr (requires { { source.get_untracked() } -> std::convertible_to<std::string>; }) {
        return std::string(source.get_untracked());
    } else {
        static_assert(std::is_invocable_r_v<std::string, D&>, "a dialog text is a string, a signal, a closure or a localized text");
        return zub_reactive::untrack([&] { return std::string(source()); });
    }
}

// A framework message in the locale current now.
std::string framework_text(std::string_view key);

} // namespace zub_pieces::dialogs
