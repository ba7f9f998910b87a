// Any fetched icon body: normalising it never crashes, and whatever it
// gives is a stored icon (a whole 64 × 64 PNG that decodes).

#include <cstdint>
#include <cstdlib>
#include <span>

#include <zubapp/favicons.hpp>

#include "favicons/detail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto icon = zubapp::favicons::normalize(std::span<const std::uint8_t>(data, size));
    if (icon && !zubapp::favicons::detail::is_stored_icon(*icon))
        std::abort();
    return 0;
}
