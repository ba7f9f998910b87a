#include <zub_base/utf8.hpp>

#include <cstdint>
#include <cstring>

namespace zub_base::utf8 {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Where the run of ASCII bytes from `pos` ends, looked at eight bytes at a
// time: lists of megabytes are nearly all ASCII.
std::size_t ascii_end(std::string_view bytes, std::size_t pos)
{
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    while (bytes.size() - pos >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if (word & HIGH_BITS)
            break;
        pos += sizeof word;
    }
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
        ++pos;
    return pos;
}

} // namespace

std::optional<char32_t> decode(std::string_view bytes, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::size_t n = bytes.size();
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // Lead byte ranges and the allowed range of the second byte (Unicode table 3-7).
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++pos;
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= n) {
            pos = i;
            return std::nullopt;
        }
        unsigned char b = byte(i);
        bool ok = k == 1 ? (b >= lo && b <= hi) : is_continuation(b);
        if (!ok) {
            pos = i;
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = i;
    return cp;
}

bool is_valid(std::string_view bytes)
{
    std::size_t pos = 0;
    while ((pos = ascii_end(bytes, pos)) < bytes.size()) {
        if (!decode(bytes, pos))
            return false;
    }
    return true;
}

void append(std::string& out, char32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp)
{
    std::string out;
    append(out, cp);
    return out;
}

bool is_char_boundary(std::string_view bytes, std::size_t pos)
{
    if (pos == 0 || pos == bytes.size())
        return true;
    if (pos > bytes.size())
        return false;
    return !is_continuation(static_cast<unsigned char>(bytes[pos]));
}

std::string make_valid(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Valid bytes are copied a run at a time: lists of megabytes are nearly all ASCII.
    std::size_t run = 0;
    std::size_t pos = 0;
    while ((pos = ascii_end(bytes, pos)) < bytes.size()) {
        std::size_t start = pos;
        if (decode(bytes, pos))
            continue;
        out.append(bytes.substr(run, start - run));
        append(out, REPLACEMENT);
        run = pos;
    }
    out.append(bytes.substr(run));
    return out;
}

std::size_t code_point_count(std::string_view bytes)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        decode(bytes, pos);
        ++count;
    }
    return count;
}

std::size_t utf16_length(std::string_view bytes)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto cp = decode(bytes, pos);
        count += (cp && *cp >= 0x10000) ? 2 : 1;
    }
    return count;
}

std::u16string to_utf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp = decode(bytes, pos).value_or(REPLACEMENT);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string from_utf16(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            append(out, cp);
            ++i;
        } else {
            append(out, u); // unpaired surrogates encode as U+FFFD
        }
    }
    return out;
}

} // namespace zub_base::utf8
