#include <array>
#include <string>

#include "parsed.hpp"

namespace velto_filters::detail {

namespace {

// The bytes the check below has nothing to say about, in a string or out of
// one: most of every selector, passed over with one look each.
constexpr std::array<bool, 256> PLAIN_SELECTOR_BYTES = [] {
    std::array<bool, 256> plain {};
    for (std::size_t b = 0x20; b < plain.size(); ++b)
        plain[b] = true;
    for (unsigned char c : std::string_view("\x7f\\\"'{};@[]()/"))
        plain[c] = false;
    return plain;
}();

} // namespace

// Selectors end up inside page style sheets as "selector{display:none!important}".
// A selector that could close that rule, open another, start a comment or an
// at-rule, or leave a string open would change what the style sheet says.
bool is_safe_selector(std::string_view selector)
{
    if (selector.empty())
        return false;
    char quote = 0;
    // Brackets and parentheses must pair up: an open one would swallow the rules after it.
    std::string nesting;
    for (std::size_t i = 0; i < selector.size(); ++i) {
        char c = selector[i];
        if (PLAIN_SELECTOR_BYTES[static_cast<unsigned char>(c)])
            continue;
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
        if (c == '\\') {
            // An escape takes the next character literally; one at the very end escapes whatever follows.
            if (i + 1 >= selector.size())
                return false;
            ++i;
            if (static_cast<unsigned char>(selector[i]) < 0x20)
                return false;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '{':
        case '}':
        case ';':
        case '@':
            return false;
        case '[':
        case '(':
            nesting.push_back(c == '[' ? ']' : ')');
            break;
        case ']':
        case ')':
            if (nesting.empty() || nesting.back() != c)
                return false;
            nesting.pop_back();
            break;
        case '/':
            if (i + 1 < selector.size() && selector[i + 1] == '*')
                return false;
            break;
        default:
            break;
        }
    }
    return quote == 0 && nesting.empty();
}

} // namespace velto_filters::detail
