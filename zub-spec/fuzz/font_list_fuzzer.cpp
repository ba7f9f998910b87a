#include <zub_spec/font.hpp>

#include <cstdlib>
#include <string_view>

// Family lists come from the toolkit as text: reading one must never crash,
// and what it gives keeps the list's rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& family : zub_spec::parse_font_list(text)) {
        if (family.name.empty())
            std::abort();
        for (std::size_t i = 0; i < family.faces.size(); ++i) {
            if (family.faces[i].name.empty())
                std::abort();
            for (std::size_t j = 0; j < i; ++j) {
                if (family.faces[j].weight == family.faces[i].weight && family.faces[j].italic == family.faces[i].italic)
                    std::abort();
            }
        }
        (void)family.face_for(zub_spec::FontWeight::Bold, true);
    }
    return 0;
}
