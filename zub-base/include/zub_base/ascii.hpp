#pragma once

// ASCII-only text helpers for protocol texts (header names, schemes,
// attribute names), where case and white space are defined over ASCII alone.

#include <string>
#include <string_view>

namespace zub_base::ascii {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
constexpr char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

inline std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = to_lower(c);
    return out;
}

inline std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = to_upper(c);
    return out;
}

// Case-insensitive over ASCII; texts of different length never match.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != to_lower(b[i]))
            return false;
    return true;
}

// A bare MIME type: shorter than 256 bytes, exactly one "/" that is neither
// first nor last, and only ASCII letters, digits, "/" and ! # $ & + - . ^ _
// (no blanks, no parameters, no NUL). The clipboard and drag and drop share it.
constexpr bool is_mime_type(std::string_view text)
{
    if (text.size() > 255)
        return false;
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()
        || text.find('/', slash + 1) != std::string_view::npos)
        return false;
    constexpr std::string_view punctuation = "/!#$&+-.^_";
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && punctuation.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// The entity that stands for `c` in HTML or XML text and attribute values,
// or an empty view when `c` stands for itself.
constexpr std::string_view markup_entity(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
    }
}

inline void append_markup_escaped(std::string_view text, std::string& out)
{
    for (char c : text) {
        if (auto entity = markup_entity(c); !entity.empty())
            out += entity;
        else
            out.push_back(c);
    }
}

} // namespace zub_base::ascii
