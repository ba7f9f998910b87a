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

std::string debug_quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace zub_core::tree
