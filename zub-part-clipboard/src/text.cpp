#include <zub_part_clipboard/clipboard.hpp>

#include <zub_base/utf8.hpp>

#include "locked.hpp"

namespace zub_part_clipboard {

namespace {

// The text's bytes when the pasteboard holds UTF-8 under the text type.
std::optional<std::string_view> text_locked(Pasteboard& pasteboard, SharedBytes& keep)
{
    auto data = pasteboard.data(STRING_TYPE);
    if (!data || !*data)
        return std::nullopt;
    keep = std::move(*data);
    std::string_view text(reinterpret_cast<const char*>(keep->data()), keep->size());
    if (!zub_base::utf8::is_valid(text))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> get_text()
{
    return detail::with_pasteboard([](Pasteboard& pasteboard) -> std::optional<std::string> {
        SharedBytes keep;
        auto text = text_locked(pasteboard, keep);
        if (!text)
            return std::nullopt;
        return std::string(*text);
    });
}

bool has_text()
{
    return detail::with_pasteboard([](Pasteboard& pasteboard) {
        SharedBytes keep;
        return text_locked(pasteboard, keep).has_value();
    });
}

bool set_text(std::string_view text)
{
    // Bytes that are not text are refused before the clipboard is cleared.
    if (!zub_base::utf8::is_valid(text))
        return false;
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    return detail::with_pasteboard([&](Pasteboard& pasteboard) {
        pasteboard.clear();
        return pasteboard.set_data(STRING_TYPE, std::move(bytes));
    });
}

} // namespace zub_part_clipboard
