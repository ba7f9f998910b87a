#pragma once

// Dialog texts are read once, when the builder method is called, without
// dependency tracking; later changes of their source never reach the dialog.

#include <string>
#include <string_view>
#include <utility>

#include <zub_pieces/sources/sources.hpp>

namespace zub_pieces::dialogs {

// Any text a piece's setter takes (a string, a text signal, a callback, a
// localized text), read now.
template <class T>
std::string text_now(T&& source)
{
    return sources::into_text(std::forward<T>(source)).initial();
}

// A framework message in the locale current now.
std::string framework_text(std::string_view key);

} // namespace zub_pieces::dialogs
