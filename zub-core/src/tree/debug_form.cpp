#include "tree/debug_form.hpp"

#include <fmt/core.h>

#include <zub_base/quote.hpp>

namespace zub_core::tree {

std::string debug_form(zub_spec::NodeId id) { return zub_spec::debug_text(id); }

std::string debug_form(zub_spec::GestureKind kind) { return std::string(zub_spec::debug_text(kind)); }

std::string debug_form(const std::optional<std::string>& text)
{
    if (!text)
        return "None";
    std::string out = "Some(\"";
    for (char c : *text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += "\")";
    return out;
}

std::string debug_quoted(std::string_view text)
{
    return zub_base::quoted_debug(text);
}

} // namespace zub_core::tree
