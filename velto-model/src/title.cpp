#include <velto_model/title.hpp>

#include <zub_base/utf8.hpp>

#include <unicode/uchar.h>

#include <optional>
#include <vector>

namespace velto_model::title {

namespace {

constexpr char32_t LRE = 0x202A, RLE = 0x202B, PDF = 0x202C, LRO = 0x202D, RLO = 0x202E;
constexpr char32_t LRI = 0x2066, RLI = 0x2067, FSI = 0x2068, PDI = 0x2069;

bool opens_embedding(char32_t cp) { return cp == LRE || cp == RLE || cp == LRO || cp == RLO; }
bool opens_isolate(char32_t cp) { return cp == LRI || cp == RLI || cp == FSI; }

bool is_right_to_left(char32_t cp)
{
    auto direction = u_charDirection(static_cast<UChar32>(cp));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

} // namespace

std::string shown(std::string_view title)
{
    std::u32string text;
    std::size_t pos = 0;
    while (pos < title.size()) {
        char32_t cp = zub_base::utf8::decode(title, pos).value_or(zub_base::utf8::REPLACEMENT);
        if (cp == '\t' || cp == '\n' || cp == '\r')
            cp = ' ';
        else if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F))
            cp = zub_base::utf8::REPLACEMENT;
        text.push_back(cp);
    }

    // Pair the controls as the bidirectional algorithm does: a PDF closes the
    // last embedding or override opened inside the current isolate, a PDI
    // the last isolate and whatever is still open inside it.
    std::vector<bool> kept(text.size(), true);
    std::vector<std::size_t> open; // positions of openers not yet closed
    bool controls = false;
    bool right_to_left = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (opens_embedding(cp) || opens_isolate(cp)) {
            open.push_back(i);
        } else if (cp == PDF) {
            if (!open.empty() && opens_embedding(text[open.back()]))
                open.pop_back();
            else
                kept[i] = false;
        } else if (cp == PDI) {
            std::optional<std::size_t> isolate;
            for (std::size_t j = open.size(); j-- > 0;)
                if (opens_isolate(text[open[j]])) {
                    isolate = j;
                    break;
                }
            if (!isolate) {
                kept[i] = false;
                continue;
            }
            for (std::size_t j = *isolate + 1; j < open.size(); ++j)
                kept[open[j]] = false;
            open.resize(*isolate);
        } else if (is_right_to_left(cp)) {
            right_to_left = true;
        }
    }
    for (std::size_t at : open)
        kept[at] = false;

    std::string out;
    out.reserve(title.size() + 6);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!kept[i])
            continue;
        char32_t cp = text[i];
        controls = controls || opens_embedding(cp) || opens_isolate(cp);
        zub_base::utf8::append(out, cp);
    }
    if (!controls && !right_to_left)
        return out;
    std::string isolated;
    zub_base::utf8::append(isolated, FSI);
    isolated += out;
    zub_base::utf8::append(isolated, PDI);
    return isolated;
}

} // namespace velto_model::title
