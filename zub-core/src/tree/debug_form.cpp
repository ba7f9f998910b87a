#include "tree/debug_form.hpp"

#include <fmt/core.h>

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

} // namespace zub_core::tree
