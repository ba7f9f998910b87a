#pragma once

// Percent-encoding and -decoding of UTF-8 text with the URL standard's sets.

#include <string>
#include <string_view>

namespace zub_url {

// Each set holds the one before it plus the bytes listed; every byte above
// 0x7E (so every byte of a non-ASCII code point) is in all of them.
enum class EncodeSet : unsigned char {
    C0Control,    // C0 controls and bytes above 0x7E
    Fragment,     // + space " < > `
    Query,        // C0 + space " # < >
    SpecialQuery, // query + '
    Path,         // query + ? ^ ` { }
    Userinfo,     // path + / : ; = @ [ \ ] |
    Component,    // userinfo + $ % & + ,
    Form,         // component + ! ' ( ) ~   (application/x-www-form-urlencoded)
};

bool in_encode_set(EncodeSet set, unsigned char byte);

// Appends `input` with every byte of `set` written as %XX (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Replaces each %XX (hex, either case) with its byte; other "%" are kept.
// The result may not be UTF-8.
std::string percent_decode(std::string_view input);

} // namespace zub_url
