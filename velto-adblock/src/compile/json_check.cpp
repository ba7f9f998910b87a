#include "json_check.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace velto_adblock::detail {

namespace {

using Byte = const unsigned char*;

bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool in(Byte p, Byte end, unsigned char low, unsigned char high) { return p < end && *p >= low && *p <= high; }

// Four hex digits at p, read into `value`.
bool hex4(Byte& p, Byte end, unsigned& value)
{
    if (end - p < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        unsigned char c = *p;
        unsigned d = 0;
        if (digit(c))
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value << 4 | d;
    }
    return true;
}

// One UTF-8 sequence of two to four bytes at p (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF).
bool utf8(Byte& p, Byte end)
{
    unsigned char c = *p++;
    auto tail = [&](int n) {
        for (int i = 0; i < n; ++i, ++p)
            if (!in(p, end, 0x80, 0xbf))
                return false;
        return true;
    };
    if (c >= 0xc2 && c <= 0xdf)
        return tail(1);
    if (c == 0xe0)
        return in(p, end, 0xa0, 0xbf) && (++p, tail(1));
    if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef)
        return tail(2);
    if (c == 0xed)
        return in(p, end, 0x80, 0x9f) && (++p, tail(1));
    if (c == 0xf0)
        return in(p, end, 0x90, 0xbf) && (++p, tail(2));
    if (c >= 0xf1 && c <= 0xf3)
        return tail(3);
    if (c == 0xf4)
        return in(p, end, 0x80, 0x8f) && (++p, tail(2));
    return false;
}

// The string whose opening quote is at p.
bool string(Byte& p, Byte end)
{
    ++p;
    while (p < end) {
        unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            if (!utf8(p, end))
                return false;
            continue;
        }
        // An escape.
        if (++p == end)
            return false;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': ++p; break;
        case 'u': {
            ++p;
            unsigned unit = 0;
            if (!hex4(p, end, unit))
                return false;
            // A high surrogate is followed by an escaped low one; a low one alone is no character.
            if (unit >= 0xd800 && unit <= 0xdbff) {
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                    return false;
                p += 2;
                if (!hex4(p, end, unit) || unit < 0xdc00 || unit > 0xdfff)
                    return false;
            } else if (unit >= 0xdc00 && unit <= 0xdfff) {
                return false;
            }
            break;
        }
        default: return false;
        }
    }
    return false;
}

bool number(Byte& p, Byte end)
{
    if (*p == '-')
        ++p;
    if (p == end)
        return false;
    if (*p == '0') {
        ++p;
    } else if (digit(*p)) {
        while (p < end && digit(*p))
            ++p;
    } else {
        return false;
    }
    if (p < end && *p == '.') {
        if (++p == end || !digit(*p))
            return false;
        while (p < end && digit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !digit(*p))
            return false;
        while (p < end && digit(*p))
            ++p;
    }
    return true;
}

bool literal(Byte& p, Byte end, std::string_view word)
{
    if (static_cast<std::size_t>(end - p) < word.size())
        return false;
    for (char c : word)
        if (*p++ != static_cast<unsigned char>(c))
            return false;
    return true;
}

} // namespace

bool is_json(std::string_view text)
{
    Byte p = reinterpret_cast<Byte>(text.data());
    Byte end = p + text.size();
    // The library skips a byte order mark.
    if (text.starts_with("\xef\xbb\xbf"))
        p += 3;
    auto skip_space = [&] {
        while (p < end && space(*p))
            ++p;
    };
    // After an object's '{' or ',': its next key and the colon.
    auto key = [&] {
        skip_space();
        if (p == end || *p != '"' || !string(p, end))
            return false;
        skip_space();
        if (p == end || *p != ':')
            return false;
        ++p;
        return true;
    };
    std::vector<char> open; // the containers around p, innermost last
    for (;;) {
        // A value begins.
        skip_space();
        if (p == end)
            return false;
        bool begun = false;
        switch (*p) {
        case '{':
            ++p;
            skip_space();
            if (p < end && *p == '}') {
                ++p;
                break;
            }
            if (!key())
                return false;
            open.push_back('{');
            begun = true;
            break;
        case '[':
            ++p;
            skip_space();
            if (p < end && *p == ']') {
                ++p;
                break;
            }
            open.push_back('[');
            begun = true;
            break;
        case '"':
            if (!string(p, end))
                return false;
            break;
        case 't':
            if (!literal(p, end, "true"))
                return false;
            break;
        case 'f':
            if (!literal(p, end, "false"))
                return false;
            break;
        case 'n':
            if (!literal(p, end, "null"))
                return false;
            break;
        default:
            if (!(*p == '-' || digit(*p)) || !number(p, end))
                return false;
        }
        if (begun)
            continue;
        // A value ended: the containers it closes, then the next member.
        for (;;) {
            skip_space();
            if (open.empty())
                return p == end;
            if (p == end)
                return false;
            if (*p == ',') {
                ++p;
                if (open.back() == '{' && !key())
                    return false;
                break;
            }
            if (*p != (open.back() == '[' ? ']' : '}'))
                return false;
            ++p;
            open.pop_back();
        }
    }
}

} // namespace velto_adblock::detail
