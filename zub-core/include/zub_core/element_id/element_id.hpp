#pragma once

// Automation identifiers of nodes. An identifier is a declared name, or a
// declared name, one colon and a percent-encoded key. Every name is declared
// where it is used, through the macros at the end of this header: each site
// checks its name while the program is built and adds its declaration to a
// link-time table, from which `registry()` builds the validated registry.

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace zub_core::element_id {

inline constexpr std::uint8_t STATIC = 0;
inline constexpr std::uint8_t KEYED = 1;

// One declaring site's record.
struct Declaration {
    std::string_view name;
    std::string_view package;
    std::string_view version;
    // Empty when the declaration carries no location; `line` counts only with a file.
    std::string_view file;
    std::uint32_t line = 0;
    // STATIC: the name stands alone; KEYED: it always takes a key.
    std::uint8_t keyed = STATIC;
};

namespace detail {

// The words that are not element IDs, alone or as a namespace segment.
inline constexpr std::array<std::string_view, 53> RESERVED_WORDS {
    "as",       "async",  "await", "break",   "const",  "continue", "crate",  "dyn",    "else",     "enum",
    "extern",   "false",  "fn",    "for",     "if",     "impl",     "in",     "let",    "loop",     "match",
    "mod",      "move",   "mut",   "pub",     "ref",    "return",   "self",   "static", "struct",   "super",
    "trait",    "true",   "type",  "unsafe",  "use",    "where",    "while",  "abstract", "become", "box",
    "do",       "final",  "gen",   "macro",   "override", "priv",   "try",    "typeof", "unsized",  "virtual",
    "yield",    "union",  "macro_rules",
};

constexpr bool is_reserved_word(std::string_view segment)
{
    for (std::string_view word : RESERVED_WORDS)
        if (word == segment)
            return true;
    return false;
}

constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_name_byte(char c) { return is_lower(c) || (c >= '0' && c <= '9') || c == '_'; }

// Not usable while the program is built, so a failing check there refuses
// the build with the rule's message in view; at run time it panics with it.
[[noreturn]] void refuse_name(std::string_view name, std::string_view message);
[[noreturn]] void refuse_keyword(std::string_view segment, std::string_view message);

} // namespace detail

// Answers the name unchanged when it follows the naming rules.
constexpr std::string_view validate_name(std::string_view name)
{
    using namespace detail;
    if (name.empty())
        refuse_name(name, "element ID must not be empty");
    std::size_t i = 0;
    for (;;) {
        // Segments are separated by "::".
        std::size_t start = i;
        for (; i < name.size() && name[i] != ':'; ++i) {
            if (!is_name_byte(name[i]))
                refuse_name(name, "element IDs use lowercase ASCII snake_case, not raw identifiers");
            if (name[i] == '_' && i > start && name[i - 1] == '_')
                refuse_name(name, "double underscore in element ID");
        }
        std::string_view segment = name.substr(start, i - start);
        if (segment.empty())
            refuse_name(name, "empty element ID namespace segment");
        if (!is_lower(segment.front()))
            refuse_name(name, "element ID must start with a lowercase ASCII letter");
        if (segment.back() == '_')
            refuse_name(name, "element ID must not end with underscore");
        if (is_reserved_word(segment))
            refuse_keyword(segment, "is a keyword, not an element ID");
        if (i == name.size())
            return name;
        if (i + 1 >= name.size() || name[i + 1] != ':')
            refuse_name(name, "invalid namespace separator");
        i += 2;
    }
}

// The declaring sites' form: a name that breaks the rules does not build.
consteval std::string_view checked_name(std::string_view name) { return validate_name(name); }

// What a key goes through before it is percent-encoded.
__extension__ using KeyInt128 = __int128;
__extension__ using KeyUint128 = unsigned __int128;

std::string into_element_key(std::string_view key);
inline std::string into_element_key(const std::string& key) { return std::string(key); }
inline std::string into_element_key(const char* key) { return std::string(key); }
std::string into_element_key(KeyUint128 key);
std::string into_element_key(KeyInt128 key);

template <class T>
concept KeyInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>
    && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t>
    && !std::same_as<T, char32_t>;

template <KeyInteger T>
std::string into_element_key(T key)
{
    if constexpr (std::signed_integral<T>)
        return into_element_key(static_cast<KeyInt128>(key));
    else
        return into_element_key(static_cast<KeyUint128>(key));
}

template <class K>
concept IntoElementKey = requires(const K& key) {
    { into_element_key(key) } -> std::same_as<std::string>;
};

// A value type: a static identifier refers to its declaration's name, a
// keyed one owns its text. Equal exactly when the texts are byte-equal.
class ElementId {
public:
    static constexpr ElementId of(const Declaration& declaration) noexcept { return ElementId(declaration); }

    template <IntoElementKey K>
    static ElementId with_key(const Declaration& declaration, const K& key)
    {
        return keyed(declaration, into_element_key(key));
    }

    constexpr std::string_view text() const noexcept
    {
        return m_owned.empty() ? m_declaration->name : std::string_view(m_owned);
    }
    constexpr const Declaration& declaration() const noexcept { return *m_declaration; }

    static bool eq(const ElementId& a, const ElementId& b) noexcept { return a.text() == b.text(); }
    friend bool operator==(const ElementId& a, const ElementId& b) noexcept { return eq(a, b); }

private:
    constexpr explicit ElementId(const Declaration& declaration) noexcept : m_declaration(&declaration) {}
    static ElementId keyed(const Declaration& declaration, std::string_view key);

    const Declaration* m_declaration;
    // The whole text of a keyed identifier (never empty: it holds the colon).
    std::string m_owned;
};

// The family part of an identifier text: the text before the first colon
// that is not part of "::", or the whole text.
std::string_view family_of(std::string_view text);

} // namespace zub_core::element_id

// The link-time table: each declaring site puts a pointer to its record into
// this section; the linker gathers them into one array.
#define ZUB_ELEMENT_ID_SECTION "zub_element_ids"

// Declares a name at this site and answers the site's record. The build sets
// ZUB_ELEMENT_ID_PACKAGE and ZUB_ELEMENT_ID_VERSION (the declaring package's
// name and version as string literals) once per target: zub_element_ids().
#define ZUB_ELEMENT_ID_DECLARE(name_text, keyed_byte)                                                                  \
    ([]() -> const ::zub_core::element_id::Declaration& {                                                              \
        static constexpr ::zub_core::element_id::Declaration __ZUB_ID {                                               \
            ::zub_core::element_id::checked_name(name_text), ZUB_ELEMENT_ID_PACKAGE, ZUB_ELEMENT_ID_VERSION, "", 0,    \
            keyed_byte                                                                                                 \
        };                                                                                                             \
        [[gnu::used, gnu::section(ZUB_ELEMENT_ID_SECTION)]] static const ::zub_core::element_id::Declaration* const  \
            zub_element_id_entry                                                                                      \
            = &__ZUB_ID;                                                                                               \
        return __ZUB_ID;                                                                                               \
    }())

// A static identifier, declared here.
#define ZUB_ELEMENT_ID(name_text)                                                                                      \
    ::zub_core::element_id::ElementId::of(ZUB_ELEMENT_ID_DECLARE(name_text, ::zub_core::element_id::STATIC))

// A keyed identifier, declared here: the name, ":" and the encoded key.
#define ZUB_ELEMENT_ID_KEYED(name_text, key)                                                                           \
    ::zub_core::element_id::ElementId::with_key(ZUB_ELEMENT_ID_DECLARE(name_text, ::zub_core::element_id::KEYED), key)
