// Any page address (the first line) and icon probe answer (the rest):
// reading them never crashes, the candidates hold no SVG and no address
// twice in a row, and an icon's file name keeps to its character set.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "favicons/detail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = zubapp::favicons::detail;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t line = text.find('\n');
    std::string_view page = text.substr(0, line);
    std::string_view probe = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
    auto list = detail::candidates(page, probe);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].ends_with(".svg") || (i > 0 && list[i] == list[i - 1]))
            std::abort();
    std::string name = detail::file_name(page);
    if (!name.ends_with(".png"))
        std::abort();
    for (char c : name.substr(0, name.size() - 4))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
              || c == '_'))
            std::abort();
    (void)detail::score(detail::declared_size(page, probe));
    return 0;
}
