#include <velto_model/title.hpp>

#include <zub_base/utf8.hpp>

#include <unicode/uchar.h>

namespace velto_model::title {

constexpr char32_t FSI = 0x2068, PDI = 0x2069;

namespace {

// The explicit embeddings, overrides and isolates and their closers. A page
// supplies them to reorder what follows ("\u202Egnp.exe" reads "exe.png"),
// so none of them is applied.
bool is_direction_control(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

bool is_right_to_left(char32_t cp)
{
    auto direction = u_charDirection(static_cast<UChar32>(cp));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

} // namespace

std::string shown(std::string_view title)
{
    std::string out;
    out.reserve(title.size() + 6);
    bool right_to_left = false;
    std::size_t pos = 0;
    while (pos < title.size()) {
        char32_t cp = zub_base::utf8::decode(title, pos).value_or(zub_base::utf8::REPLACEMENT);
        if (cp == '\t' || cp == '\n' || cp == '\r')
            cp = ' ';
        else if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F))
            cp = zub_base::utf8::REPLACEMENT;
        else if (is_direction_control(cp))
            continue;
        right_to_left = right_to_left || is_right_to_left(cp);
        zub_base::utf8::append(out, cp);
    }
    if (!right_to_left)
        return out;
    // Right-to-left letters are isolated so that they cannot reorder the text
    // around the title (the program's name in the window title).
    std::string isolated;
    zub_base::utf8::append(isolated, FSI);
    isolated += out;
    zub_base::utf8::append(isolated, PDI);
    return isolated;
}

} // namespace velto_model::title
