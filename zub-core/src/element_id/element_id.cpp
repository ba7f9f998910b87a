#include <zub_core/element_id/element_id.hpp>

#include <algorithm>

#include <fmt/core.h>

#include <zub_base/panic.hpp>
#include "tree/seams.hpp"

namespace zub_core::element_id {

namespace detail {

void refuse_name(std::string_view, std::string_view message) { zub_base::panic(std::string(message)); }

void refuse_keyword(std::string_view segment, std::string_view message)
{
    zub_base::panic(fmt::format("{} {}", segment, message));
}

} // namespace detail

std::string into_element_key(std::string_view key) { return std::string(key); }

std::string into_element_key(KeyUint128 key)
{
    char digits[40];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + static_cast<int>(key % 10));
        key /= 10;
    } while (key != 0);
    return std::string(at, end);
}

std::string into_element_key(KeyInt128 key)
{
    if (key >= 0)
        return into_element_key(static_cast<KeyUint128>(key));
    // The magnitude of the most negative value does not fit the signed type.
    KeyUint128 magnitude = KeyUint128 { 0 } - static_cast<KeyUint128>(key);
    return "-" + into_element_key(magnitude);
}

namespace {

constexpr bool is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

ElementId ElementId::keyed(const Declaration& declaration, std::string_view key)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    ElementId id(declaration);
    std::string& text = id.m_owned;
    text.reserve(declaration.name.size() + 1 + key.size());
    text.append(declaration.name);
    text.push_back(':');
    for (char byte : key) {
        auto c = static_cast<unsigned char>(byte);
        if (is_unreserved(c)) {
            text.push_back(byte);
        } else {
            text.push_back('%');
            text.push_back(HEX[c >> 4]);
            text.push_back(HEX[c & 0xF]);
        }
    }
    return id;
}

std::string_view family_of(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != ':') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == ':') {
            i += 2;
            continue;
        }
        return text.substr(0, i);
    }
    return text;
}

} // namespace zub_core::element_id

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(identifiers, Identifiers, {
    .family_of = element_id::family_of,
});
