#pragma once

// An editable text field with a list of suggestions ("zub.piece.combobox"):
// typing or picking an item both land in the application's text signal. Text
// that came from the field is not written back into it, so the program's
// binding never fights the user's typing.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>

namespace zub_pieces::combobox {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

class ComboBox {
public:
    ComboBox(zub_reactive::Signal<std::string> text, zub_reactive::Signal<std::vector<std::string>> items)
        : m_items(items), m_text(text)
    {
    }

    // Read once, at the build.
    template <class T>
    ComboBox placeholder(T&& text) &&
    {
        m_placeholder = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    std::optional<sources::TextSource> m_placeholder;
    zub_reactive::Signal<std::vector<std::string>> m_items;
    zub_reactive::Signal<std::string> m_text;
};

inline ComboBox combo_box(zub_reactive::Signal<std::string> text, zub_reactive::Signal<std::vector<std::string>> items)
{
    return ComboBox(text, items);
}

// The toolkit's answer for combo boxes, unchanged.
zub_spec::Support support();

} // namespace zub_pieces::combobox
