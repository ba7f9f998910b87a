#pragma once

// The legacy character encodings a page may be written in. The URL parser
// writes a special URL's query, and form bodies are written, in the page's
// encoding; a character the encoding lacks becomes "&#N;" first.

#include <zub_url/percent_encoding.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zub_url {

class TextEncoding {
public:
    // From a label as pages name it ("utf-8", "latin1", "Shift_JIS", ...),
    // ignoring ASCII case and surrounding white space. None for a label
    // that names no encoding this build can write.
    static std::optional<TextEncoding> from_label(std::string_view label);
    static TextEncoding utf8() { return TextEncoding(0); }

    // The canonical name ("utf-8", "windows-1252", "shift_jis").
    std::string_view name() const;
    bool is_utf8() const { return m_index == 0; }

    friend bool operator==(TextEncoding a, TextEncoding b) { return a.m_index == b.m_index; }

private:
    explicit TextEncoding(unsigned char index) : m_index(index) {}
    friend struct TextEncodingAccess;

    unsigned char m_index;
};

enum class SpaceAsPlus : unsigned char { No, Yes };

// Percent-encode after encoding: `input` (UTF-8) is written in `encoding`,
// then each byte of `set` becomes %XX (a space becomes "+" with SpaceAsPlus::Yes).
void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set, TextEncoding encoding,
                            SpaceAsPlus space_as_plus = SpaceAsPlus::No);

} // namespace zub_url
