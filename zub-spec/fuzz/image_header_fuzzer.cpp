// Sniffs and reads the pixel size of arbitrary bytes: header reading must
// stay inside the bytes whatever lengths and offsets they claim.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <zub_spec/image.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    auto format = zub_spec::sniff_format(bytes);
    auto dimensions = zub_spec::image_dimensions(bytes);
    if (dimensions && !format) {
        std::fprintf(stderr, "dimensions read from bytes of no known format\n");
        std::abort();
    }
    return 0;
}
