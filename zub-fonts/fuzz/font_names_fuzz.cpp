// Reads the names of arbitrary bytes as a font file: every read must stay
// within the data, and a family, when found, is never empty and is UTF-8.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <zub_base/utf8.hpp>
#include <zub_fonts/fonts.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto names = zub_fonts::parse_font_names(std::span<const std::uint8_t>(data, size));
    if (names) {
        if (names->family.empty() || !zub_base::utf8::is_valid(names->family)) {
            std::fprintf(stderr, "empty or malformed family\n");
            std::abort();
        }
        if (names->postscript_name && !zub_base::utf8::is_valid(*names->postscript_name))
            std::abort();
        (void)zub_fonts::font_ident(names->family);
    }
    return 0;
}
